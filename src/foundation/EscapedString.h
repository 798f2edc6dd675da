// C-style escaped text as the system settings store passwords: the writer escapes control
// characters, '\' and '"'; the reader resolves the escapes back. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace kw {

// UTF-8 text with \a \b \f \n \r \t \v for those control characters, \\ and \" for the two
// quoting characters and \x with two upper-case hexadecimal digits for every other control
// character (below U+0020, and U+007F). A character the settings files' code page cannot hold
// is written as \u and the four hexadecimal digits of each of its UTF-16 units, so that it
// survives the file. Everything else stands as it is.
std::string StrToEscaped(std::string_view Text);

// Resolves \a \b \f \n \r \t \v \\ \" \' \?, \x with one or two hexadecimal digits (the
// character of that code-page byte), \u with four (a UTF-16 unit; consecutive units form
// surrogate pairs) and \ with one to three octal digits. Throws EConvertError
// for any other escape, a '\' at the end or \x without a digit; the message never holds the
// text itself, which may be a secret.
std::string EscapedToStr(std::string_view Text);

}  // namespace kw
