/*
 * Expands one key list twice, into the strings and then into their addresses.
 */
#include "meter/screens/ScreenKeys.h"

#define SCREEN_KEY_WIDE(text) L##text
#define SCREEN_KEY_TEXT(text) SCREEN_KEY_WIDE(text)

namespace ScreenKey {

// The identifier is also the key's text, so renaming one changes the other.
#define SCREEN_KEY(name) const std::wstring name = SCREEN_KEY_TEXT(#name);
#include "meter/screens/ScreenKeyList.h"
#undef SCREEN_KEY

const std::vector<const std::wstring*>& all() {
    static const std::vector<const std::wstring*> keys{
#define SCREEN_KEY(name) &name,
#include "meter/screens/ScreenKeyList.h"
#undef SCREEN_KEY
    };
    return keys;
}

}  // namespace ScreenKey
