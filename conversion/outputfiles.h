#pragma once

#include "conversion/asidefiles.h"
#include "conversion/settlerule.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>

class EncoderGuard;

// The output path's files during one job. The new file is made by the program itself before the
// encoder starts, exclusively and never through a link, and the encoder writes into that very
// file. An existing entry that the user agreed to replace is set aside under a hidden name in its
// folder, in the same step where that is possible, so that the name is never free for somebody
// else to take. When the job ends the old entry is given up only for a new file that plays;
// otherwise it comes back under its own name, byte for byte. Where that cannot be done (the folder
// was made read-only or moved, somebody else took the name), it is never left hidden without a
// word: settle() says what happened and where the files are.
class OutputFiles final
{
    Q_DISABLE_COPY_MOVE(OutputFiles)

public:
    OutputFiles() = default;
    // Files still held are settled as after a stop.
    ~OutputFiles();

    // A file held open elsewhere (a player, a scanner) often is let go within moments: a step it
    // stops is tried again after HeldRetryGapMs, for about HeldWaitMs, before it counts as failed.
    // The caller's thread never waits for it: prepare() and settle() say Held, and the caller
    // calls again after the gap, from its event loop.
    static constexpr int HeldRetryGapMs = SettleRule::HeldRetryGapMs;
    static constexpr int HeldWaitMs = SettleRule::HeldWaitMs;

    enum class Prepared { Ready, Held, Failed };
    // Makes the new file at path for the encoder; with replacing, the entry there is set aside
    // first (one that has gone since the user was asked needs no room made, and that is no
    // failure). The guard is told each step before it is taken, so that it can finish the job's
    // promise should the program die at any moment from here on. Held: the old entry is held open
    // elsewhere and nothing has changed; call again with the same arguments. Failed, with the
    // system's reason, when the files could not be made ready; settle() then puts back whatever
    // was moved.
    Prepared prepare(const QString &path, bool replacing, EncoderGuard &guard,
                     QString &systemMessage);

    // What the encoder is to write to, and the descriptor it inherits for that (-1 for none).
    QString encoderPath() const;
    int inheritedDescriptor() const;
    // What the new file holds now.
    AviProbe::Verdict newFile() const;
    // Where the old entry waits while the encoder runs; empty when none does.
    QString asidePath() const;

    // What became of the files, as far as the user must hear of it.
    struct Settled {
        // Empty when everything went as promised; otherwise sentences that say what happened and
        // where the files are.
        QString note;
        bool keptNew = false;
        // A file the last step needs is held open elsewhere: nothing is settled yet; call settle()
        // again after HeldRetryGapMs.
        bool held = false;
    };
    // The job has ended. keepNew: it ended complete, or was stopped; the old entry then goes when
    // the new file plays and is still at its name. Otherwise the old entry comes back over the
    // new file, and a new file that stayed empty is removed. What is to become of the files is
    // decided at the first call; a call after a held one only takes the step that was held.
    Settled settle(bool keepNew);

private:
    Prepared setAside(const AsideFiles::Identity &old, EncoderGuard &guard, QString &systemMessage);
    bool makeNewFile(const QString &name, EncoderGuard &guard, QString &systemMessage);
    // Whether a step held by another program may be tried again, or has waited long enough.
    bool mayWaitForHeld();
    void putBack(Settled &settled);
    void giveUp(Settled &settled);
    QString unhide();

    AsideFiles::Folder m_folder;
    AsideFiles::NewFile m_new;
    QString m_path;
    QString m_name;
    // The old entry while it waits aside: its hidden name and identity.
    QString m_asideName;
    AsideFiles::Identity m_old;
    // Since a step was first found held; invalid while none is.
    QElapsedTimer m_heldSince;
    // What settle() decided at its first call.
    struct Decision {
        SettleRule::Facts facts;
        SettleRule::Step step = SettleRule::Step::Nothing;
        bool keptNew = false;
    };
    std::optional<Decision> m_decision;
};
