// Private-profile (ini file) service with the host OS's profile semantics, over bytes and files.
// The one ini reader and writer of the tree: settings files, ava.ini, OSTREL.INI. Any thread may
// call the file functions; they serialise through a content lock on the file (see below).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// How the bytes of a profile file were encoded; a rewrite keeps it.
enum class ProfileEncoding { Ansi, Utf8Bom, Utf16LeBom };

// One profile file in memory, kept line by line so that a rewrite touches only the lines a write
// changes (comments, blank lines and unknown lines survive).
// Semantics: section and key names compare case-insensitively (CP1252 letters folded) with blanks
// around them ignored; the first matching section and, inside it, the first matching key win; lines
// whose first non-blank character is ';' are comments; a value is trimmed and one pair of enclosing
// quotes (' or ") is removed. Lines before the first section belong to no section; a rewrite
// keeps them exactly as they were, NULs and line ends included.
class ProfileDocument {
public:
    ProfileDocument() = default;

    // Decodes a file's bytes: BOM FF FE = UTF-16LE, BOM EF BB BF = UTF-8, else CP1252. Never fails;
    // undecodable input becomes U+FFFD. From the first section on, the text ends at its first NUL
    // character (one before it hides nothing); CR LF, LF and CR alone each end a line.
    static ProfileDocument Parse(std::string_view bytes);

    // Section names (UTF-8) in file order; a name repeated later (same name ignoring case) is listed
    // once, as the first one is the only one reads reach.
    std::vector<std::string> SectionNames() const;
    // The value of a key, nullopt when the section or the key is absent. A line without '=' is a key
    // with an empty value.
    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    // Names of the keys of a section in file order (empty when the section is absent).
    std::vector<std::string> SectionKeys(std::string_view section) const;
    // The entries of a section as "name=value" (value as ReadString gives it; a line without '='
    // gives its name alone); empty when the section is absent.
    std::vector<std::string> SectionValues(std::string_view section) const;

    // The write of the profile service:
    // - key and value given: replaces the first line of the key in the first section of that name,
    //   else appends "key=value" after the section's last entry; a missing section is appended at the
    //   end of the document;
    // - value absent: deletes the first line of the key (nothing when absent);
    // - key absent: erases the first section of that name with all its lines (value ignored).
    // Returns true when the document changed.
    bool Write(std::string_view section, const std::optional<std::string>& key,
               const std::optional<std::string>& value);

    // The document as file bytes in the encoding it was read with (BOM included), lines ended by
    // CR LF. Characters outside CP1252 in an ANSI document become '?'.
    std::string Serialize() const;

    ProfileEncoding Encoding() const { return encoding_; }

private:
    struct Range {
        size_t header;  // index of the "[name]" line
        size_t end;     // one past the section's last line (next header or end of document)
    };
    std::optional<Range> FindSection(std::string_view section) const;
    std::optional<size_t> FindKeyLine(const Range& r, std::string_view key) const;

    std::string preamble_;            // UTF-8: everything before the first section, as it was
    std::vector<std::string> lines_;  // UTF-8, without line ends: the first section's header on
    ProfileEncoding encoding_ = ProfileEncoding::Ansi;
};

// ---- File access ----
// A whole-file read holds a shared OFD lock on the file's content-lock byte, a read-modify-write an
// exclusive one; so concurrent writers in several processes never lose each other's keys and readers
// never see a half-written file. The lock byte lies far beyond any data and apart from the file
// layer's share-mode markers.
inline constexpr int64_t kProfileContentLockOffset = INT64_C(0x7FFFFFFF00000000);
// How long a reader waits for a writer's content lock (polled by the file layer's bounded lock
// wait, through the injectable sleeper).
inline constexpr uint32_t kProfileReadLockWaitMs = 5000;

// Windows-numbered results of the file functions.
inline constexpr int kProfileErrFileNotFound = 2;
inline constexpr int kProfileErrPathNotFound = 3;
inline constexpr int kProfileErrAccessDenied = 5;
inline constexpr int kProfileErrSharingViolation = 32;
inline constexpr int kProfileErrInvalidParameter = 87;

// Loads a profile file under a shared content lock. Returns nullopt and sets *error (when given) to
// a Windows error code when the file is missing (2), its folder is missing (3), it cannot be read,
// or a writer holds it longer than kProfileReadLockWaitMs (32).
std::optional<ProfileDocument> ProfileLoad(const std::string& path, int* error = nullptr);

// The whole bytes of a file under a shared content lock (waiting as ProfileLoad does). Returns 0
// or the Windows error code (2, 3, 5, 32, ...); `bytes` is untouched on failure.
int ProfileReadFileBytes(const std::string& path, std::string& bytes);

// Decodes file bytes as ProfileDocument::Parse does (BOM, else CP1252) into UTF-8 text; the BOM
// is dropped and the encoding found is stored in *encoding when given.
std::string ProfileDecodeText(std::string_view bytes, ProfileEncoding* encoding = nullptr);

// A file held for one whole-file rewrite (exclusive content lock, taken without waiting). The
// old content stays until Replace; closing happens with the object.
class ProfileFileWriter {
public:
    ProfileFileWriter() = default;
    ~ProfileFileWriter();
    ProfileFileWriter(const ProfileFileWriter&) = delete;
    ProfileFileWriter& operator=(const ProfileFileWriter&) = delete;

    // Opens an existing file (create false: 2 when missing) or creates it (create true; an
    // existing file is opened as it is; ownerOnly: a file made here gets mode 0600). Returns 0
    // or a Windows error code; 32 while another process holds the content lock.
    // shareWrite: other opens may keep the file open for writing meanwhile (the content lock still
    // orders the rewrites); by default they are denied.
    int Open(const std::string& path, bool create, bool ownerOnly = false, bool shareWrite = false);
    // The file's whole bytes as they stand, read through the held descriptor: for a
    // read-change-write that no other writer can come between. 0 or an error code.
    int Read(std::string& bytes);
    // Writes `bytes` from offset 0 and cuts the file after them. Returns 0 or an error code.
    int Replace(std::string_view bytes);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The default of a missing key as the host's profile read returns it: trailing blanks removed.
std::string ProfileDefault(std::string_view defaultValue);

// Read API over files (UTF-8 texts). A missing or unreadable file reads as empty.
std::vector<std::string> ProfileSectionNames(const std::string& path);
std::optional<std::string> ProfileReadString(const std::string& path, const std::string& section,
                                             const std::string& key);
std::vector<std::string> ProfileSectionKeys(const std::string& path, const std::string& section);
std::vector<std::string> ProfileSectionValues(const std::string& path, const std::string& section);

// The locked read-modify-write primitive: opens the file (a missing one is created when
// createMissing, else the result is 2 and `change` is not called; a missing folder is never
// created), takes the exclusive content lock without waiting, loads it, calls `change` and, when it
// returns true, writes the document back in place. Returns 0 or a Windows error code: 3 missing
// folder, 5 not writable or an empty file name, 32 when another process holds the file (content
// lock or a share mode that denies writing). Nothing is written when `change` throws (the exception propagates).
int ProfileUpdate(const std::string& path, const std::function<bool(ProfileDocument&)>& change,
                  bool createMissing = true);

// The profile write (see ProfileDocument::Write); a delete (key or value absent) on a missing file
// succeeds without creating it. Section, key and value all absent = flush,
// which has nothing to do here (writes reach the file at once): 0. A key or value without a
// section gives 2 and leaves the file alone. A section, key or value holding a line break is
// refused with 87 (it would add lines of its own to the file).
int ProfileWriteString(const std::string& path, const std::optional<std::string>& section,
                       const std::optional<std::string>& key, const std::optional<std::string>& value);

}  // namespace kw
