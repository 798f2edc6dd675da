/*
 * Keeps a file-operation log as a compact binary file, reads it back and names single ops for
 * reports. SaveFsLog writes a magic and then, for each op, fixed-width little-endian integers
 * followed by three length-prefixed texts. LoadFsLog takes the same fields in the same order
 * through Reader, so the two must change together. The number of ops is not stored: loading goes
 * on until the bytes end right behind an op.
 */
#include "FsOpLog.h"

#include <iterator>
#include <stdexcept>

#include "TempDir.h"

namespace kwtest {

namespace {

constexpr char kMagic[] = "KWFSLOG1";
// sizeof counts the terminating zero too; without the subtraction the magic would be 9 bytes
// instead of 8.
constexpr std::size_t kMagicBytes = sizeof kMagic - 1;

// Little-endian integers of a fixed width, whatever the host.
void PutInt(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, const std::string& text)
{
    // The length keeps its low 32 bits only, so a text must stay below 4 GiB to be read back
    // whole.
    PutInt(out, text.size(), 4);
    out += text;
}

// Refers to the bytes without copying them, so they must outlive the reader. They must begin with
// the magic, which LoadFsLog checks first: the cursor starts behind it, and with fewer bytes the
// subtraction in Need would wrap.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    std::uint64_t Int(int bytes)
    {
        Need(static_cast<std::size_t>(bytes));
        std::uint64_t value = 0;
        // The cast through unsigned char stops sign extension: a plain negative char would set all
        // the bits above its own byte.
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return value;
    }
    std::string Text()
    {
        const auto size = static_cast<std::size_t>(Int(4));
        Need(size);
        std::string text = bytes_.substr(at_, size);
        at_ += size;
        return text;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    void Need(std::size_t count) const
    {
        // Compares with what is left instead of adding count to at_, so a huge length from a
        // damaged file cannot overflow the sum.
        if (bytes_.size() - at_ < count) throw std::runtime_error("file-system log cut short");
    }
    const std::string& bytes_;
    std::size_t at_ = kMagicBytes;
};

// The names of the kinds, by FsOpKind.
constexpr const char* kKindNames[] = {"found", "create", "write", "truncate", "sync", "sync folder",
                                      "rename", "delete", "close", "ack"};
constexpr auto kLastKind = static_cast<std::uint64_t>(FsOpKind::Ack);
// Ack must stay the last kind: it gives the length of the name table and the highest kind
// LoadFsLog accepts.
static_assert(std::size(kKindNames) == kLastKind + 1);

}  // namespace

std::string FsFolderOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string DescribeFsOp(const FsLog& log, std::size_t index)
{
    const FsOp& op = log.at(index);
    std::string line = "#" + std::to_string(index) + " " + kKindNames[static_cast<std::size_t>(op.Kind)];
    switch (op.Kind) {
    case FsOpKind::Ack:
        return line + " " + std::to_string(op.Step);
    case FsOpKind::SyncFolder:
        return line + " " + (op.Path.empty() ? std::string(".") : op.Path);
    case FsOpKind::Rename:
        return line + " " + op.Path + " -> " + op.To;
    case FsOpKind::Write:
        return line + " " + op.Path + " @" + std::to_string(op.Offset) + "+" + std::to_string(op.Bytes.size());
    case FsOpKind::Truncate:
        return line + " " + op.Path + " to " + std::to_string(op.Offset);
    default:
        return line + " " + op.Path;
    }
}

void SaveFsLog(const FsLog& log, const std::string& path)
{
    std::string out(kMagic, kMagicBytes);
    for (const FsOp& op : log) {
        PutInt(out, static_cast<std::uint64_t>(op.Kind), 1);
        // File and Step may be -1; through uint32 that is stored as four FF bytes, and the casts
        // in LoadFsLog turn it back into -1.
        PutInt(out, static_cast<std::uint32_t>(op.File), 4);
        PutInt(out, static_cast<std::uint64_t>(op.Offset), 8);
        PutInt(out, static_cast<std::uint32_t>(op.Step), 4);
        PutText(out, op.Path);
        PutText(out, op.To);
        PutText(out, op.Bytes);
    }
    WriteFileBytes(path, out);
}

FsLog LoadFsLog(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    // A file shorter than the magic compares unequal as well, so it ends here and never reaches
    // Reader.
    if (bytes.compare(0, kMagicBytes, kMagic) != 0) throw std::runtime_error("no file-system log: " + path);
    Reader in(bytes);
    FsLog log;
    // An op cut in the middle throws, while a log that ends between two ops loads as a shorter
    // log.
    while (!in.AtEnd()) {
        FsOp op;
        const std::uint64_t kind = in.Int(1);
        if (kind > kLastKind) throw std::runtime_error("file-system log with an unknown op");
        op.Kind = static_cast<FsOpKind>(kind);
        op.File = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Int(4)));
        op.Offset = static_cast<std::int64_t>(in.Int(8));
        op.Step = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Int(4)));
        op.Path = in.Text();
        op.To = in.Text();
        op.Bytes = in.Text();
        log.push_back(std::move(op));
    }
    return log;
}

}  // namespace kwtest
