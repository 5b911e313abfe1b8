/*
 * Creates a job object and works on the processes inside it. The kill-on-close limit set in create
 * ties their lives to the job's handles; the other functions borrow such a handle and never close
 * it. Processes are opened by id for a single step, and one that can't be opened is passed over
 * without a report.
 */
#include "conversion/windows/jobobject.h"

#include <cstddef>
#include <vector>

namespace JobObject {

DWORD create(UniqueHandle &job)
{
    job.reset(::CreateJobObjectW(nullptr, nullptr));
    if (!job)
        return ::GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        // Read before reset, whose CloseHandle could overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        job.reset();
        return error;
    }
    return ERROR_SUCCESS;
}

void ensureMember(HANDLE job, DWORD processId)
{
    const UniqueHandle process(
        ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                      FALSE, processId));
    BOOL member = FALSE;
    // Joins only when the query worked and said no; a failed query changes nothing.
    if (process && ::IsProcessInJob(process.get(), job, &member) && !member)
        ::AssignProcessToJobObject(job, process.get());
}

void raiseToNormalPriority(HANDLE job)
{
    // Room for a few hundred processes: a run has one, two when a wrapper starts the encoder.
    constexpr std::size_t Room = 256;
    std::vector<char> memory(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + Room * sizeof(ULONG_PTR));
    auto *list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST *>(memory.data());
    // On ERROR_MORE_DATA the list still holds the ids that fitted: those are raised, the rest keep
    // their priority.
    if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, DWORD(memory.size()),
                                     nullptr) &&
        ::GetLastError() != ERROR_MORE_DATA)
        return;
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        const UniqueHandle process(
            ::OpenProcess(PROCESS_SET_INFORMATION, FALSE, DWORD(list->ProcessIdList[i])));
        if (process)
            ::SetPriorityClass(process.get(), NORMAL_PRIORITY_CLASS);
    }
}

DWORD activeProcesses(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    // A failed query also gives 0, just like an empty job.
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                     sizeof accounting, nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

} // namespace JobObject
