/*
 * Describes the minidump as a tree of fixed-size records joined by file offsets. The header points
 * to an array of directory entries, each of which names a stream's type and place; records inside
 * the streams point on to stacks, register contexts and strings in the same way. Because the
 * structs are written as raw bytes, field order, width and packing are the file format itself, and
 * the assertions at the end stop the build when a size changes.
 */
#pragma once
// The records of the minidump file format ("MDMP"), laid out byte for byte as
// the debuggers read them: 4-byte packing, little-endian, x86-64 registers.
#include <cstdint>

namespace minidump {

constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr uint32_t kVersion = 0xA793;

enum StreamType : uint32_t {
    kThreadListStream = 3,
    kModuleListStream = 4,
    kMemoryListStream = 5,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
    kMiscInfoStream = 15,
    // Linux streams as Breakpad defined them; LLDB reads them too.
    kLinuxProcStatus = 0x47670004,
    kLinuxMaps = 0x47670009,
};

constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kMiscInfoProcessId = 1;
// CodeView signature of an ELF build id ("BpEL").
constexpr uint32_t kCodeViewElfBuildId = 0x4270454C;

constexpr uint32_t kContextAmd64 = 0x00100000;
// Each part carries the architecture bit, so parts can be joined with |: control and integer
// together give 0x00100003.
constexpr uint32_t kContextControl = kContextAmd64 | 0x1;
constexpr uint32_t kContextInteger = kContextAmd64 | 0x2;
constexpr uint32_t kContextSegments = kContextAmd64 | 0x4;
constexpr uint32_t kContextFloatingPoint = kContextAmd64 | 0x8;

#pragma pack(push, 4)

// Places a block in the file: its size in bytes and its offset from the file's start. Both are
// 32-bit, which keeps what can be addressed below 4 GiB.
struct LocationDescriptor {
    uint32_t dataSize;
    uint32_t rva;
};

// Pairs an address in the crashed process with the place in the file where the bytes from there
// were copied.
struct MemoryDescriptor {
    uint64_t startOfMemoryRange;
    LocationDescriptor memory;
};

// streamDirectoryRva is the file offset of numberOfStreams consecutive Directory entries.
struct Header {
    uint32_t signature;
    uint32_t version;
    uint32_t numberOfStreams;
    uint32_t streamDirectoryRva;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint64_t flags;
};

struct Directory {
    uint32_t streamType;
    LocationDescriptor location;
};

// contextFlags tells a reader which register groups hold real values. The general registers follow
// the processor's encoding order (rax, rcx, rdx, rbx), so they must be filled by name and not
// copied as a block from a differently ordered source. The fields before floatSave take 256 bytes,
// which puts it on the 16-byte boundary an FXSAVE image needs.
struct ContextAmd64 {
    uint64_t homeRegisters[6];
    uint32_t contextFlags;
    uint32_t mxCsr;
    uint16_t cs, ds, es, fs, gs, ss;
    uint32_t eflags;
    uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    uint8_t floatSave[512];
    uint8_t vectorRegisters[26 * 16];
    uint64_t vectorControl;
    uint64_t debugControl;
    uint64_t lastBranchToRip;
    uint64_t lastBranchFromRip;
    uint64_t lastExceptionToRip;
    uint64_t lastExceptionFromRip;
};

// The thread's stack bytes and its ContextAmd64 lie elsewhere in the file; this record holds only
// their locations.
struct Thread {
    uint32_t threadId;
    uint32_t suspendCount;
    uint32_t priorityClass;
    uint32_t priority;
    uint64_t teb;
    MemoryDescriptor stack;
    LocationDescriptor threadContext;
};

struct VersionInfo {
    uint32_t fields[13];
};

// The packing matters here: reserved0 falls at offset 92, where natural alignment would move it to
// 96 and make the record 112 bytes instead of 108.
struct Module {
    uint64_t baseOfImage;
    uint32_t sizeOfImage;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint32_t moduleNameRva;
    VersionInfo versionInfo;
    LocationDescriptor cvRecord;
    LocationDescriptor miscRecord;
    uint64_t reserved0;
    uint64_t reserved1;
};

// numberParameters says how many entries of exceptionInformation count; the array keeps its full
// 15 places in the file whatever that number is.
struct ExceptionRecord {
    uint32_t exceptionCode;
    uint32_t exceptionFlags;
    uint64_t exceptionRecord;
    uint64_t exceptionAddress;
    uint32_t numberParameters;
    uint32_t unusedAlignment;
    uint64_t exceptionInformation[15];
};

struct ExceptionStream {
    uint32_t threadId;
    // Explicit filler that puts exceptionRecord at offset 8; 4-byte packing would not add it.
    uint32_t alignment;
    ExceptionRecord exceptionRecord;
    LocationDescriptor threadContext;
};

struct SystemInfo {
    uint16_t processorArchitecture;
    uint16_t processorLevel;
    uint16_t processorRevision;
    uint8_t numberOfProcessors;
    uint8_t productType;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    // File offset of a length-prefixed UTF-16 string, not of plain chars.
    uint32_t csdVersionRva;
    uint16_t suiteMask;
    uint16_t reserved2;
    uint32_t vendorId[3];
    uint32_t versionInformation;
    uint32_t featureInformation;
    uint32_t amdExtendedCpuFeatures;
};

// flags1 marks which of the later fields are valid: with kMiscInfoProcessId alone, readers take
// processId and ignore the times.
struct MiscInfo {
    uint32_t sizeOfInfo;
    uint32_t flags1;
    uint32_t processId;
    uint32_t processCreateTime;
    uint32_t processUserTime;
    uint32_t processKernelTime;
};

#pragma pack(pop)

// A field added, widened or moved out of the packed region usually shows up here. Two fields of
// equal size that change places do not, so their order needs care.
static_assert(sizeof(Header) == 32);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(MemoryDescriptor) == 16);
static_assert(sizeof(ContextAmd64) == 1232);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(Module) == 108);
static_assert(sizeof(ExceptionStream) == 168);
static_assert(sizeof(SystemInfo) == 56);
static_assert(sizeof(MiscInfo) == 24);

}  // namespace minidump
