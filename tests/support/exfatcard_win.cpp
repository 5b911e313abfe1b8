/*
 * Mounts nothing here: the constructor only sets the reason, so path() and failure() stay empty.
 */
#include "support/exfatcard.h"

namespace TestSupport {

ExfatCard::ExfatCard(const QString &)
    : m_reason(QStringLiteral("exFAT is mounted through FUSE on Linux only; "
                              "VANTREL_TEST_EXFAT_FOLDER names a folder on an exFAT drive"))
{}

ExfatCard::~ExfatCard() = default;

} // namespace TestSupport
