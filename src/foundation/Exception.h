// The base of every exception the framework raises: a UTF-8 message that callers may
// rewrite on the way up (location tags are prefixed to it). Any thread.
//
// Exported C functions and start-up/shut-down steps never let an exception escape. Their
// body is one try block that catches everything and turns it into the function's failure
// value, with any state that must be restored held by RAII guards declared before the
// try, so that the restore runs on every path:
//
//     int32_t KW_EXPORT ProcessRequest(...) {
//         int32_t result = 0;
//         try {
//             AppHandleGuard keep;            // restores on return and on throw
//             result = DoProcessRequest(...);
//         } catch (const kw::Exception& e) {
//             kw::ShowExceptionDialog(e.Message());
//         } catch (...) {
//             // nothing may leave an export
//         }
//         return result;
//     }
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace kw {

class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace kw
