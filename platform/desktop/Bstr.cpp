/*
 * Allocates strings as one malloc block: a length prefix, the characters and a terminator. Callers
 * hold a pointer to the characters, and freeing or measuring steps back one prefix from it, so
 * both need a pointer these allocators returned.
 */
#include "platform/desktop/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// The length sits in front of the characters; the text pointer points past it.
struct alignas(wchar_t) Prefix {
    UINT length;
};

Prefix* prefixOf(BSTR text) { return reinterpret_cast<Prefix*>(text) - 1; }

}  // namespace

BSTR SysAllocString(const wchar_t* text) {
    return text ? SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text))) : nullptr;
}

BSTR SysAllocStringLen(const wchar_t* text, UINT length) {
    // Length 3 takes the prefix plus four characters. Widening before adding 1 keeps the largest
    // UINT from wrapping where size_t is wider.
    void* block = std::malloc(sizeof(Prefix) + (static_cast<std::size_t>(length) + 1) *
                                                   sizeof(wchar_t));
    if (block == nullptr) {
        return nullptr;
    }
    auto* prefix = static_cast<Prefix*>(block);
    prefix->length = length;
    auto* characters = reinterpret_cast<wchar_t*>(prefix + 1);
    if (text) {
        // Copies by count, so zeros inside the text are kept.
        std::wmemcpy(characters, text, length);
    } else {
        std::wmemset(characters, L'\0', length);
    }
    characters[length] = L'\0';
    return characters;
}

void SysFreeString(BSTR text) {
    if (text) {
        std::free(prefixOf(text));
    }
}

UINT SysStringLen(BSTR text) { return text ? prefixOf(text)->length : 0; }
