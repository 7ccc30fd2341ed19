/*
 * Writes the dump in one pass over the file, then returns to its beginning. WriteMinidump captures
 * the calling thread, holds the others, loads the memory map and reserves room for the header and
 * stream directory. Each Append function then writes one piece and returns its location, which
 * goes into the directory; the real header and directory replace the reserved bytes last. Records,
 * contexts and text pass through static buffers shared by these functions, so only one dump can be
 * under way at a time. g_threads[0] is the calling thread throughout.
 */
#include <cpuid.h>

#include <cstring>

#include "crash/linux/minidump_file.h"
#include "crash/linux/minidump_format.h"
#include "crash/linux/minidump_modules.h"
#include "crash/linux/process_access.h"
#include "crash/linux/thread_snapshot.h"
#include "crash/minidump_writer.h"

namespace {

constexpr std::size_t kMaxThreads = 512;
constexpr uint64_t kMaxStackBytes = 256 * 1024;
// Sizes both the directory and the space reserved for it in the file. WriteMinidump adds at most
// eight streams; raise this when adding more, because StreamDirectory drops entries beyond it.
constexpr uint32_t kMaxStreams = 9;
constexpr std::size_t kMaxStatusText = 8192;

// Scratch space reserved with the program, so that a crash needs no allocation.
crash::ProcessMaps g_maps;
crash::ThreadSnapshot g_threads[kMaxThreads];
minidump::Thread g_threadRecords[kMaxThreads];
minidump::MemoryDescriptor g_memory[kMaxThreads];
minidump::ContextAmd64 g_context;
char g_statusText[kMaxStatusText];

class StreamDirectory {
public:
    void Add(uint32_t type, minidump::LocationDescriptor location) {
        if (m_count < kMaxStreams) {
            m_entries[m_count++] = {type, location};
        }
    }
    uint32_t Count() const { return m_count; }
    const minidump::Directory* Entries() const { return m_entries; }

private:
    minidump::Directory m_entries[kMaxStreams] = {};
    uint32_t m_count = 0;
};

// Clears the whole context first, so registers that CpuContext does not carry are zero.
// contextFlags tells the reader which groups are valid, and floating point is added only when the
// thread had that state.
void ToMinidumpContext(const crash::CpuContext& cpu, minidump::ContextAmd64* out) {
    *out = {};
    out->contextFlags =
        minidump::kContextControl | minidump::kContextInteger | minidump::kContextSegments;
    out->cs = cpu.cs;
    out->fs = cpu.fs;
    out->gs = cpu.gs;
    out->eflags = static_cast<uint32_t>(cpu.eflags);
    out->rax = cpu.rax;
    out->rcx = cpu.rcx;
    out->rdx = cpu.rdx;
    out->rbx = cpu.rbx;
    out->rsp = cpu.rsp;
    out->rbp = cpu.rbp;
    out->rsi = cpu.rsi;
    out->rdi = cpu.rdi;
    out->r8 = cpu.r8;
    out->r9 = cpu.r9;
    out->r10 = cpu.r10;
    out->r11 = cpu.r11;
    out->r12 = cpu.r12;
    out->r13 = cpu.r13;
    out->r14 = cpu.r14;
    out->r15 = cpu.r15;
    out->rip = cpu.rip;
    if (cpu.hasFloatingPoint) {
        out->contextFlags |= minidump::kContextFloatingPoint;
        out->mxCsr = cpu.mxcsr;
        memcpy(out->floatSave, cpu.fxsave, sizeof out->floatSave);
    }
}

minidump::LocationDescriptor AppendSystemInfo(MinidumpFile& file) {
    const char* kernel = crash::KernelDescription();
    minidump::SystemInfo info{};
    // The string goes out before the record, which stores its position.
    info.csdVersionRva = file.AppendString(kernel, strlen(kernel));
    info.processorArchitecture = minidump::kArchitectureAmd64;
    const uint32_t processors = crash::ProcessorCount();
    // The field is one byte wide, so a machine with 300 processors is reported as having 255.
    info.numberOfProcessors = static_cast<uint8_t>(processors > 255 ? 255 : processors);
    info.platformId = minidump::kPlatformLinux;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
        // CPUID returns the vendor text in the order ebx, edx, ecx, so the registers are stored
        // that way rather than alphabetically.
        info.vendorId[0] = ebx;
        info.vendorId[1] = edx;
        info.vendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        info.versionInformation = eax;
        info.featureInformation = edx;
        // The extended family counts only when the base family is 15. For eax 0x00A20F12 the base
        // is 0xF and the extension 0x0A, giving level 25; the low 12 bits give revision 0xF12.
        const unsigned family = (eax >> 8) & 0xF;
        info.processorLevel =
            static_cast<uint16_t>(family == 0xF ? family + ((eax >> 20) & 0xFF) : family);
        info.processorRevision = static_cast<uint16_t>(eax & 0xFFF);
    }
    return file.Append(&info, sizeof info);
}

minidump::LocationDescriptor AppendMiscInfo(MinidumpFile& file) {
    minidump::MiscInfo info{};
    info.sizeOfInfo = sizeof info;
    info.flags1 = minidump::kMiscInfoProcessId;
    info.processId = crash::GetCurrentProcessId();
    return file.Append(&info, sizeof info);
}

// Writes one thread's context and stack; returns the context's location.
minidump::LocationDescriptor AppendThread(MinidumpFile& file,
                                          const crash::ThreadSnapshot& thread, uint32_t index,
                                          uint32_t* memoryCount) {
    // g_context is reused for every thread, so it has to be appended before the next call fills
    // it.
    ToMinidumpContext(thread.cpu, &g_context);
    minidump::Thread& record = g_threadRecords[index];
    record = {};
    record.threadId = thread.threadId;
    record.threadContext = file.Append(&g_context, sizeof g_context);
    uint64_t start = 0;
    uint64_t end = 0;
    // Needs g_maps loaded. When no readable mapping is found for the stack pointer, the thread
    // keeps its registers, its stack descriptor stays zero and nothing joins the memory list. So
    // memoryCount can fall behind the thread index but never pass it, which keeps g_memory within
    // bounds.
    if (g_maps.StackRange(thread.cpu.rsp, kMaxStackBytes, &start, &end)) {
        record.stack.startOfMemoryRange = start;
        record.stack.memory = file.AppendMemory(reinterpret_cast<const void*>(start), end - start);
        g_memory[(*memoryCount)++] = record.stack;
    }
    return record.threadContext;
}

minidump::LocationDescriptor AppendList(MinidumpFile& file, const void* items, uint32_t count,
                                        std::size_t itemSize) {
    // The descriptor covers the count and the items as one block, so the items have to follow the
    // count directly. Three items of 16 bytes give a size of 4 + 48 = 52. An empty list is still
    // written, as a count of 0.
    const minidump::LocationDescriptor list = file.Append(&count, sizeof count);
    file.AppendMore(items, count * itemSize);
    return {static_cast<uint32_t>(sizeof count + count * itemSize), list.rva};
}

minidump::LocationDescriptor AppendException(MinidumpFile& file,
                                             const crash::ExceptionPointers& exception,
                                             uint32_t threadId,
                                             minidump::LocationDescriptor context) {
    minidump::ExceptionStream stream{};
    stream.threadId = threadId;
    stream.exceptionRecord.exceptionCode = static_cast<uint32_t>(exception.signal);
    stream.threadContext = context;
    if (exception.info != nullptr) {
        // Negative codes keep their bit pattern: SI_TKILL, which is -6, becomes 0xFFFFFFFA.
        stream.exceptionRecord.exceptionFlags = static_cast<uint32_t>(exception.info->si_code);
        // The kernel fills in si_addr for these signals. For others, such as SIGABRT, that part of
        // siginfo holds different data, so the crashing thread's instruction pointer is used;
        // g_threads[0] must therefore be filled already.
        const bool memoryFault = exception.signal == SIGSEGV || exception.signal == SIGBUS ||
                                 exception.signal == SIGILL || exception.signal == SIGFPE;
        stream.exceptionRecord.exceptionAddress =
            memoryFault ? reinterpret_cast<uint64_t>(exception.info->si_addr)
                        : g_threads[0].cpu.rip;
    }
    return file.Append(&stream, sizeof stream);
}

// Writes into the open file `fd`; false when it could not be written.
bool WriteMinidump(int fd, const crash::ExceptionPointers* exception) {
    // The calling thread comes first: from the fault's context, or from here.
    g_threads[0].threadId = crash::GetCurrentThreadId();
    // Without a signal context the registers describe this function, whose frame is still live
    // when the stack is copied below.
    if (exception != nullptr && exception->context != nullptr) {
        crash::CpuContextFromSignalContext(exception->context, &g_threads[0].cpu);
    } else {
        crash::CaptureCallerCpuContext(&g_threads[0].cpu);
    }
    // Index 0 is taken by the calling thread, so the others start at 1 and have one place fewer.
    const std::size_t threadCount =
        1 + crash::SnapshotOtherThreads(g_threads + 1, kMaxThreads - 1);
    // Loaded once the answering threads are held, so they cannot change mappings between this
    // reading and the stack copies.
    g_maps.Load();

    MinidumpFile file(fd);
    StreamDirectory directory;
    minidump::Header header{};
    const minidump::Directory reserved[kMaxStreams] = {};
    // Zeros hold the place of the header and directory, whose contents are known only after the
    // streams have been written.
    file.Append(&header, sizeof header);
    const uint32_t directoryRva = file.Append(reserved, sizeof reserved).rva;

    directory.Add(minidump::kSystemInfoStream, AppendSystemInfo(file));
    directory.Add(minidump::kMiscInfoStream, AppendMiscInfo(file));

    uint32_t memoryCount = 0;
    minidump::LocationDescriptor faultingContext{};
    for (std::size_t i = 0; i < threadCount; ++i) {
        const minidump::LocationDescriptor context =
            AppendThread(file, g_threads[i], static_cast<uint32_t>(i), &memoryCount);
        if (i == 0) {
            // The exception stream refers to this same context, so the registers are stored in the
            // file once.
            faultingContext = context;
        }
    }
    // The stacks are in the file now, so the threads may run again. Doing this earlier would let
    // them change their stacks during the copy.
    crash::ReleaseThreadSnapshots();
    directory.Add(minidump::kThreadListStream,
                  AppendList(file, g_threadRecords, static_cast<uint32_t>(threadCount),
                             sizeof(minidump::Thread)));
    directory.Add(minidump::kMemoryListStream,
                  AppendList(file, g_memory, memoryCount, sizeof(minidump::MemoryDescriptor)));
    if (exception != nullptr) {
        directory.Add(minidump::kExceptionStream,
                      AppendException(file, *exception, g_threads[0].threadId, faultingContext));
    }
    directory.Add(minidump::kModuleListStream, AppendModuleList(file, g_maps));
    directory.Add(minidump::kLinuxMaps, file.Append(g_maps.Text(), g_maps.TextSize()));
    const std::size_t statusSize =
        crash::ReadProcSelfFile("status", g_statusText, sizeof g_statusText);
    directory.Add(minidump::kLinuxProcStatus, file.Append(g_statusText, statusSize));

    header.signature = minidump::kSignature;
    header.version = minidump::kVersion;
    // Only the used entries are counted; a dump without an exception has one stream fewer, and the
    // rest of the reserved space stays zero.
    header.numberOfStreams = directory.Count();
    header.streamDirectoryRva = directoryRva;
    header.timeDateStamp = static_cast<uint32_t>(crash::SecondsSince1970());
    // The signature reaches the file only here, so a dump interrupted earlier still begins with
    // zeros and is not taken for a complete one.
    return file.Finish(0, &header, sizeof header) &&
           file.Finish(directoryRva, directory.Entries(),
                       directory.Count() * sizeof(minidump::Directory));
}

}  // namespace

bool WriteMinidumpFile(const char* path, const crash::ExceptionPointers* exception) {
    const int fd = crash::CreateDumpFile(path);
    if (fd < 0) {
        return false;
    }
    // The descriptor is closed whether or not the writing succeeded. After a failure the partial
    // file stays at `path`, and the caller learns of it from the result.
    const bool written = WriteMinidump(fd, exception);
    crash::SyncAndCloseFile(fd);
    return written;
}
