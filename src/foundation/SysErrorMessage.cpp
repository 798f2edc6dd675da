/*
 * Maps a numeric error code to an English sentence by scanning a constant table from the top. A
 * code without an entry still gives usable text that carries its number.
 */
#include "SysErrorMessage.h"

namespace kw {

namespace {

struct ErrorText {
    uint32_t code;
    const char* text;
};

// Codes are unique here, so entry order does not affect the result; the scan stops at the first
// match.
constexpr ErrorText kErrorTexts[] = {
    {0, "The operation completed successfully."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {65, "Network access is denied."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {158, "The segment is already unlocked."},
    {183, "Cannot create a file when that file already exists."},
};

}  // namespace

std::string SysErrorMessage(uint32_t code) {
    for (const ErrorText& e : kErrorTexts) {
        if (e.code == code) return e.text;
    }
    // The number is printed in decimal: code 1223 has no entry and gives "System Error. Code:
    // 1223."
    return "System Error. Code: " + std::to_string(code) + ".";
}

}  // namespace kw
