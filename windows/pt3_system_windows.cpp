// pt3's memory cap on Windows: a job of its own whose processes may commit
// what pt3 holds now plus the budget.
#include "pt3_system.h"

#include <windows.h>

#include <psapi.h>

namespace pt3 {

void cap_memory(std::uint64_t budget) {
    PROCESS_MEMORY_COUNTERS held{};
    held.cb = sizeof held;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &held, sizeof held)) return;
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limit.ProcessMemoryLimit = static_cast<SIZE_T>(held.PagefileUsage + budget);
    // Where the process is in a job already that allows no other, it keeps
    // that job's limits.
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit) ||
        !AssignProcessToJobObject(job, GetCurrentProcess()))
        CloseHandle(job);
}

} // namespace pt3
