#pragma once
// The text of an XML file's bytes, read in the encoding the file gives: a byte-order mark first
// (UTF-8, or UTF-16 in either byte order), else the encoding its declaration names, else UTF-8,
// XML's own default. Windows-1252 and the encodings it contains (ISO-8859-1, as such files are
// written in practice, and US-ASCII) are read by the system's table; UTF-8 keeps a byte that is no
// UTF-8 as that byte (Utf8.h), so that a file name in the text names the file whose name holds it.
// Called by whoever reads an XML file whole (a command list) on its own thread.

#include <optional>
#include <string>
#include <string_view>

// The text, or nothing, with `problem` saying why, for an encoding the tool does not read.
std::optional<std::wstring> decodeXmlBytes(std::string_view bytes, std::wstring& problem);
