// ACLs for the tests of what writers keep: set with setfacl and read with
// getfacl (the "acl" package), as a user would.

#ifndef VOTESTACL_H
#define VOTESTACL_H

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace VoTest {

// Runs setfacl with args; whether it succeeded.
inline bool setAcl(const QStringList &args)
{
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), args);
    return setfacl.waitForFinished(60000) && setfacl.exitStatus() == QProcess::NormalExit && setfacl.exitCode() == 0;
}

// The ACL of path as getfacl prints it, numbers for names, a line an entry
// (its base entries too), without the header and the comments on
// effective rights; one line saying so when getfacl failed.
inline QStringList aclOf(const QString &path)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"), {QStringLiteral("--omit-header"), QStringLiteral("--numeric"),
                                              QStringLiteral("--absolute-names"), QStringLiteral("--no-effective"),
                                              path});
    if (!getfacl.waitForFinished(60000) || getfacl.exitCode() != 0)
        return {QStringLiteral("getfacl failed: ") + QString::fromLocal8Bit(getfacl.readAllStandardError())};
    QStringList lines = QString::fromLocal8Bit(getfacl.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

} // namespace VoTest

#endif // VOTESTACL_H
