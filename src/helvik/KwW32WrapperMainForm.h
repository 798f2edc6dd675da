// The status form TForm1 of the program, headless: its memo is a list of lines that also
// go to stdout, and its menu items are run by their captions (from stdin in the program).
// Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

inline constexpr char kMainFormCaption[] = "Kronwald W32 Service";
inline constexpr char kMenuLoadPdfDll[] = "Load PDF Dll";
inline constexpr char kMenuLoadRtfDll[] = "Load RTF Dll";
inline constexpr char kMenuServerStatus[] = "Server Status";
// Question before closing while objects live (stand-in text; Yes is the default).
inline constexpr char kCloseWithObjectsQuery[] = "There are still %d active objects. Close anyway?";

class TForm1 {
public:
    TForm1() = default;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    void FormCreate();
    // Appends the program's path (argument 0).
    void ShowInfo();
    // Appends one line to the memo (and writes it to stdout when echo is on).
    void SendMsg(std::string_view line);

    // Menu "Test": each creates or inspects an object as its item says; an exception goes
    // to the exception dialog.
    void LoadPDFDll1Click();
    void LoadRTFDll1Click();
    void ServerStatus1Click();
    // Runs the menu item of that caption; false when there is none.
    bool RunMenuItem(std::string_view caption);
    // True when the form may close: no live objects, or the user answers Yes.
    bool CloseQuery();

    const std::vector<std::string>& Lines() const { return mmo1; }
    void SetEcho(bool echo) { echo_ = echo; }

private:
    std::vector<std::string> mmo1;
    bool echo_ = false;
};

}  // namespace kw
