/*
 * Makes throwaway TLS material for a test server and loads it. make_test_ca_and_server has to
 * succeed first: through run_openssl it writes the authority and the signed server pair into a
 * folder. server_tls then turns a certificate file and a key file into a configuration, and ends
 * the program if either cannot be opened.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>

namespace queldrax::testing {

// Certificates are made at test time with the openssl tool.
inline bool run_openssl(const QString& dir, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    // A tool that cannot be started, or that runs past 60 seconds, gives false here; the exit code
    // is read only after the process has ended.
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

inline QSslConfiguration server_tls(const QString& cert_file, const QString& key_file) {
    QFile cert(cert_file);
    QFile key(key_file);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        qFatal("missing test certificate");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
    // The key is read as RSA, which fits the rsa:2048 keys made below.
    config.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
    // The server asks its clients for no certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

// In `dir`: a test CA (ca.pem, ca.key) and a certificate it signed for 127.0.0.1 and localhost
// (server.pem, server.key).
inline bool make_test_ca_and_server(const QString& dir) {
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    // Closing flushes the buffered text, so the separate openssl process reads a complete file.
    ext.close();
    // Order matters: the last command signs server.csr with ca.pem and ca.key from the commands
    // before it, and && stops at the first failure. The bare file names resolve against the
    // working directory run_openssl sets.
    return run_openssl(dir, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                             QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=QUELDRAX Test CA")}) &&
           run_openssl(dir,
                       {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                        QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                        QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=127.0.0.1")}) &&
           run_openssl(dir,
                       {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                        QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                        QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
}

} // namespace queldrax::testing
