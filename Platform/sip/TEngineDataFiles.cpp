#include "TEngineDataFiles.h"

#include <QDir>
#include <QFileInfo>

QStringList MissingEngineDataFiles(const QString &sGrammarFolder)
{
    // identity: every SIP address of a chat or conference; cpim: chat
    // message bodies; ics: conference invitations. sdp and vcard come with
    // the libraries themselves.
    static const char *const kGrammars[] = {"identity_grammar", "cpim_grammar", "ics_grammar",
                                            "sdp_grammar", "vcard_grammar"};
    QStringList vMissing;
    for (const char *pName : kGrammars) {
        const QFileInfo file(QDir(sGrammarFolder).filePath(QString::fromLatin1(pName)));
        if (!file.isFile() || !file.isReadable() || file.size() == 0)
            vMissing << QString::fromLatin1(pName);
    }
    return vMissing;
}
