// Worker commands of a COM client of the program Helvik (one object per worker):
//   helvik-create                 -> ok | err <hr>
//   helvik-load <path>            -> ok <0|-1>     LoadPdfDll
//   helvik-loaded                 -> ok <0|-1>     IsPdfDllLoaded
//   helvik-free                   -> ok | err <hr> FreePdfDll
//   helvik-version                -> ok <n> | err <hr> <message>
//   helvik-tamblin                -> ok <0|-1> | err <hr> <message>   TamblinOpen(true)
//   helvik-release                -> ok
//   helvik-serverpid              -> ok <pid> | err <hr>  (a connection of its own)
//   helvik-setuid <uid>           -> ok | err <errno>     (root only: become that user)
//   helvik-rawcreate <socket>     -> reply <hr> | closed | err connect
//                                    (a create frame on a plain connection, no checks)
//   roof-create                   -> ok | err <hr>            RbDachCreate
//   roof-open                     -> ok <0|-1> | err <hr> <message>
//   roof-new                      -> ok <context> <roof>      RbDachOcxNeu(0)
//   roof-setallg <handle>         -> ok | err <hr>            40 zero bytes
//   roof-compute <handle>         -> ok | err <hr>
//   roof-beam <handle> <index>    -> ok <0|-1> <slaps> <points> <token>  (the record is kept)
//   roof-freeslaps [<token>]      -> ok | err <hr>   the kept record, its token replaced if given
// HRESULTs are written in hex.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ComFrames.h"

#include "ComLocalServer.h"
#include "DachOcxWire.h"
#include "KwVariantBuffer.h"
#include "HelvikMarshal.h"
#include "Helvik_TLB.h"
#include "TextCodec.h"
#include "WorkerCommands.h"

namespace kwtest {

namespace {

kw::ComPtr<kw::IKwW32Wrapper>& Object()
{
    static kw::ComPtr<kw::IKwW32Wrapper> object;
    return object;
}

kw::ComPtr<kw::IKwRbDachWrapper> Roof()
{
    kw::ComPtr<kw::IKwRbDachWrapper> roof;
    kw::OleCheck(Object()->QueryInterface(kw::IKwRbDachWrapper::iid, roof.put_void()));
    return roof;
}

// The beam record of the last roof-beam.
kw::DACHOCX_BALKEN_wire& KeptBeam()
{
    static kw::DACHOCX_BALKEN_wire beam{};
    return beam;
}

std::string Hex(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(hr));
    return buf;
}

std::string HrReply(HRESULT hr)
{
    return SUCCEEDED(hr) ? "ok" : "err " + Hex(hr);
}

// Runs a value call; an EOleSysError becomes "err <hr> <message>".
template <class F>
std::string ValueReply(F call)
{
    try {
        return "ok " + std::to_string(call());
    } catch (const kw::EOleSysError& e) {
        return "err " + Hex(e.ErrorCode()) + " " + e.Message();
    }
}

}  // namespace

void AddHelvikCommands()
{
    kw::RegisterHelvikMarshalling();
    RegisterWorkerCommand("helvik-create", [](const std::vector<std::string>&) {
        return HrReply(kw::CoCreateInstance(kw::CLASS_KwW32Wrapper, kw::IKwW32Wrapper::iid, Object().put_void()));
    });
    RegisterWorkerCommand("helvik-load", [](const std::vector<std::string>& a) {
        const std::u16string name = kw::Utf8ToUtf16(a.at(0));
        BSTR s = SysAllocStringLen(name.data(), static_cast<uint32_t>(name.size()));
        const std::string reply = ValueReply([&] { return Object()->LoadPdfDll(s); });
        SysFreeString(s);
        return reply;
    });
    RegisterWorkerCommand("helvik-loaded", [](const std::vector<std::string>&) {
        return ValueReply([] { return Object()->IsPdfDllLoaded(); });
    });
    RegisterWorkerCommand("helvik-free", [](const std::vector<std::string>&) { return HrReply(Object()->FreePdfDll()); });
    RegisterWorkerCommand("helvik-version", [](const std::vector<std::string>&) {
        return ValueReply([] { return Object()->GetVersion(); });
    });
    RegisterWorkerCommand("helvik-tamblin", [](const std::vector<std::string>&) {
        return ValueReply([] { return Object()->TamblinOpen(VARIANT_TRUE); });
    });
    RegisterWorkerCommand("helvik-release", [](const std::vector<std::string>&) {
        Object() = nullptr;
        return std::string("ok");
    });
    RegisterWorkerCommand("helvik-setuid", [](const std::vector<std::string>& a) {
        const auto id = WorkerArg<uid_t>(a, 0);
        if (::setgid(id) != 0 || ::setuid(id) != 0) return "err " + std::to_string(errno);
        return std::string("ok");
    });
    RegisterWorkerCommand("helvik-rawcreate", [](const std::vector<std::string>& a) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string& path = a.at(0);
        if (path.size() >= sizeof addr.sun_path) return std::string("err path");
        std::memcpy(addr.sun_path, path.data(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (fd >= 0) ::close(fd);
            return std::string("err connect");
        }
        kw::TRequestFrame request;
        request.Kind = kw::TComCallKind::Create;
        request.Iid = kw::IKwW32Wrapper::iid;
        std::vector<uint8_t> bytes, body;
        kw::EncodeRequest(request, bytes);
        kw::WriteFrame(fd, bytes);
        std::string reply = "closed";
        kw::TReplyFrame answer;
        if (kw::ReadFrame(fd, body) == kw::TFrameRead::Ok &&
            SUCCEEDED(kw::DecodeReply(body.data(), body.size(), answer)))
            reply = "reply " + Hex(answer.Status);
        ::close(fd);
        return reply;
    });
    RegisterWorkerCommand("roof-create", [](const std::vector<std::string>&) { return HrReply(Roof()->RbDachCreate()); });
    RegisterWorkerCommand("roof-open", [](const std::vector<std::string>&) {
        return ValueReply([] { return Roof()->RbDachOpen(); });
    });
    RegisterWorkerCommand("roof-new", [](const std::vector<std::string>&) {
        int32_t roof = 0;
        const int32_t context = Roof()->RbDachOcxNeu(&roof);
        return "ok " + std::to_string(context) + " " + std::to_string(roof);
    });
    RegisterWorkerCommand("roof-setallg", [](const std::vector<std::string>& a) {
        const unsigned char zeros[40] = {};
        kw::TOleVariant buffer;
        kw::BufferToVariant(zeros, sizeof zeros, buffer.get());
        return HrReply(Roof()->RbDachOcxSetzeDatenAllg(WorkerArg<int32_t>(a, 0), &buffer.get()));
    });
    RegisterWorkerCommand("roof-compute", [](const std::vector<std::string>& a) {
        return HrReply(Roof()->RbDachOcxBerechneHolzkonstruktion(WorkerArg<int32_t>(a, 0)));
    });
    RegisterWorkerCommand("roof-beam", [](const std::vector<std::string>& a) {
        kw::TOleVariant beam, slaps, points;
        int32_t anzSlap = 0, anzPoint = 0;
        const VARIANT_BOOL ok = Roof()->RbDachOcxGetBalken(WorkerArg<int32_t>(a, 0), WorkerArg<int32_t>(a, 1),
                                                           &beam.get(), &slaps.get(), &points.get(), &anzSlap,
                                                           &anzPoint);
        kw::VariantToBuffer(beam.get(), &KeptBeam(), sizeof KeptBeam());
        return "ok " + std::to_string(ok) + " " + std::to_string(anzSlap) + " " + std::to_string(anzPoint) + " " +
               std::to_string(static_cast<uint32_t>(KeptBeam().pDieSlaps));
    });
    RegisterWorkerCommand("roof-freeslaps", [](const std::vector<std::string>& a) {
        if (!a.empty()) KeptBeam().pDieSlaps = WorkerArg<uint32_t>(a, 0);
        kw::TOleVariant buffer;
        kw::BufferToVariant(&KeptBeam(), sizeof KeptBeam(), buffer.get());
        return HrReply(Roof()->RbDachOcxFreeSlaps(&buffer.get()));
    });
    RegisterWorkerCommand("helvik-serverpid", [](const std::vector<std::string>&) {
        HRESULT hr = S_OK;
        const int fd = kw::ComConnectLocalServer(kw::CLASS_KwW32Wrapper, hr);
        if (fd < 0) return HrReply(hr);
        const int pid = kw::ComPeerProcessId(fd);
        ::close(fd);
        return "ok " + std::to_string(pid);
    });
}

}  // namespace kwtest
