// Writes a file through the program's one atomic writer and prints the outcome, so a test can
// watch the writer on a file system it cannot create inside its own process (a full disk).
#include "io/file_writer.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: write_file_tool PATH BYTES\n";
        return 2;
    }
    const std::string bytes(args[2].toULongLong(), 'x');
    const queldrax::WriteResult result = queldrax::write_file_atomically(args[1], bytes);
    QTextStream(stdout) << (result.ok() ? QStringLiteral("written") : result.error) << '\n';
    return result.ok() ? 0 : 1;
}
