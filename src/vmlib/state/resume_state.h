// The resume state: the running machine's position, stacks and whole page heap in
// one resume file, with comment texts that can be read and rewritten alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace memory {
class CFastMemory;
}

namespace ryn3vm {

class CPageTable;
class CProgramImage;
class CResumeFileStore;

inline constexpr int kResumeVersion = 14;
inline constexpr int kCommentOnlyVersion = 7;

// The machine's state apart from its heap. Instruction positions are code offsets;
// a negative return offset is one of the machine's markers for the bottom of a run.
struct ResumeSnapshot {
    std::int32_t ip = 0;
    std::vector<std::int32_t> valueStack;
    std::vector<std::int32_t> localPages;
    std::vector<std::int32_t> callKinds;
    std::vector<std::int32_t> objectPages;
    std::vector<std::int32_t> returnOffsets;
};

class CResumeState {
public:
    CResumeState(CResumeFileStore& store, const CProgramImage& program, CPageTable& table)
        : m_store(store), m_program(program), m_table(table)
    {
    }

    // Keeps the comments of an existing file of that name and key.
    bool Write(const std::string& name, const std::string& key, const ResumeSnapshot& state);
    // Checks everything the file names before the heap is touched; on success the
    // heap holds the saved pages and the snapshot the rest. A failure after the heap
    // was loaded leaves it changed, and the caller must stop the program.
    bool Read(const std::string& name, const std::string& key, ResumeSnapshot& state);

    // After a failed Read: whether a function's code checksum differed, and the
    // signature with both checksums.
    bool IsChecksumMismatch() const { return m_checksumMismatch; }
    const std::string& GetDetail() const { return m_detail; }
    // Whether the failed Read had already replaced the heap.
    bool HeapChanged() const { return m_heapChanged; }

private:
    bool WritePosition(memory::CFastMemory& stream, std::int32_t offset);
    bool ReadPosition(memory::CFastMemory& stream, std::int32_t& offset);

    CResumeFileStore& m_store;
    const CProgramImage& m_program;
    CPageTable& m_table;
    bool m_checksumMismatch = false;
    bool m_heapChanged = false;
    std::string m_detail;
};

bool ReadResumeComments(CResumeFileStore& store, const std::string& key, const std::string& name,
                        std::vector<std::string>& texts);
// Rewrites the comments and keeps the state of a resume file of that key; a missing
// file (or one of another key) becomes a comment-only file.
bool WriteResumeComments(CResumeFileStore& store, const std::string& key, const std::string& name,
                         const std::vector<std::string>& texts);

}  // namespace ryn3vm
