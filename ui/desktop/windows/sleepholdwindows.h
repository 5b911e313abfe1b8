#pragma once

#include <QString>

#include <memory>

// What the program asks of Windows to keep the machine awake. The system's calls are
// SystemPower's; tests record them instead, since wine keeps nothing awake.
class PowerCalls
{
public:
    // A power request (PowerCreateRequest's handle), closed when it goes.
    class Request
    {
    public:
        virtual ~Request() = default;
        // PowerSetRequest and PowerClearRequest for PowerRequestSystemRequired; false when refused.
        virtual bool setSystemRequired() = 0;
        virtual bool clearSystemRequired() = 0;
    };

    virtual ~PowerCalls() = default;
    // A request that gives reason to whoever asks why the machine stays awake; none when refused.
    virtual std::unique_ptr<Request> createRequest(const QString &reason) = 0;
    // SetThreadExecutionState for the calling thread: ES_CONTINUOUS with ES_SYSTEM_REQUIRED, or
    // ES_CONTINUOUS alone; false when refused.
    virtual bool setThreadExecutionState(bool systemRequired) = 0;
};

// Keeps the machine from sleeping while a job's encoder runs, the display left to its own rules:
// a power request that names the input (powercfg /requests shows it), or, where Windows refuses
// one, the window's thread's execution state, which is set and cleared on that one thread since it
// belongs to it. Should the program die, Windows drops both with the process.
class SleepHoldWindows final
{
    Q_DISABLE_COPY_MOVE(SleepHoldWindows)

public:
    // The calls outlive the blocker; it is used on one thread only.
    explicit SleepHoldWindows(PowerCalls &calls) : m_calls(calls) {}
    ~SleepHoldWindows();

    // The encoder of a job runs; reason, which Windows shows, says what it converts.
    void hold(const QString &reason);
    // The job has come to its final step.
    void release();

private:
    PowerCalls &m_calls;
    std::unique_ptr<PowerCalls::Request> m_request;
    bool m_threadStateSet = false;
};
