// Files the SIP engine reads at run time and aborts without: the grammars
// of its address and message parsers (Debian package linphone-common). A
// missing one is found at start-up, not by a crash when the first chat
// message or conference invitation arrives.
#pragma once

#include <QString>
#include <QStringList>

// Where the engine's language-recognition library looks for grammars.
inline constexpr const char *kEngineGrammarFolder = "/usr/share/belr/grammars/";

// The names of the engine's grammars that sGrammarFolder lacks; empty when
// every one is there and readable.
[[nodiscard]] QStringList MissingEngineDataFiles(const QString &sGrammarFolder = QString::fromLatin1(kEngineGrammarFolder));
