#pragma once
// How a text library hands its string table to LoadStringW. A language library is a shared object
// whose only substance is one table of counted wide texts under numeric string ids; it exports one
// C entry point, STRING_TABLE_ENTRY_POINT, returning the table. LoadLibraryW looks the entry point
// up when it loads a library and makes the table the module's string resources.
//
// The table is plain constant data of the library: it must live as long as the library is loaded
// and must not change. Texts carry no terminating NUL requirement; `length` is the number of wide
// characters (Unicode code points). The records are C-compatible and need no platform library, so a
// text library links against nothing of ours.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct STRING_RESOURCE {
    unsigned int id;
    const wchar_t* text;
    unsigned int length;
};

struct STRING_RESOURCE_TABLE {
    // Language of the texts, as a Windows language id (0x0809 English UK, 0x0419 Russian);
    // informative only.
    unsigned short language;
    const struct STRING_RESOURCE* strings;
    size_t count;
};

typedef const struct STRING_RESOURCE_TABLE* (*GET_STRING_RESOURCES_PROC)(void);

#ifdef __cplusplus
}
#endif

#define STRING_TABLE_ENTRY_POINT "GetStringResources"

#ifdef __cplusplus
// One table row from a string literal, its length counted by the compiler.
template <size_t N>
constexpr STRING_RESOURCE stringResource(unsigned int id, const wchar_t (&text)[N]) {
    return STRING_RESOURCE{id, text, static_cast<unsigned int>(N - 1)};
}
#endif

// Defines the library's entry point returning `table` (a STRING_RESOURCE_TABLE object).
#define EXPORT_STRING_TABLE(table)                                                        \
    extern "C" __attribute__((visibility("default"))) const struct STRING_RESOURCE_TABLE* \
    GetStringResources(void) {                                                            \
        return &(table);                                                                  \
    }
