/*
 * Reads and writes secrets through QtKeychain's asynchronous jobs, but gives callers a plain
 * blocking call. Each call builds a job on the stack, runs a local event loop until it finishes or
 * the time is up, then turns the job's error into a result.
 */
#include "window/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace queldrax {

namespace {

// Entries are filed under this name; with another name, those already stored would not be found.
const QString SERVICE = QStringLiteral("QUELDRAX ReVidaz provider accounts");
constexpr int WAIT_MS = 5000;

// Runs a job and waits for it within the bound; false when it did not end in time.
bool finished_in_time(QKeychain::Job& job) {
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(WAIT_MS, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(); quitting a loop that is not yet running has no effect, so
    // exec() would then wait out the whole limit.
    if (!done)
        loop.exec();
    return done;
}

} // namespace

std::optional<QString> KeychainStore::read(const QString& key, QString* problem) {
    QKeychain::ReadPasswordJob job(SERVICE);
    // The job is on the stack, so it must not delete itself when finished.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    if (!finished_in_time(job)) {
        if (problem)
            *problem = QStringLiteral("the desktop's secret store did not answer");
        return std::nullopt;
    }
    if (job.error() == QKeychain::NoError)
        return job.textData();
    // A missing entry is a normal answer and leaves `problem` untouched.
    if (job.error() != QKeychain::EntryNotFound && problem)
        *problem = job.errorString();
    return std::nullopt;
}

bool KeychainStore::write(const QString& key, const QString& secret, QString* problem) {
    QKeychain::WritePasswordJob job(SERVICE);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(secret);
    if (!finished_in_time(job)) {
        if (problem)
            *problem = QStringLiteral("the desktop's secret store did not answer");
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        if (problem)
            *problem = job.errorString();
        return false;
    }
    return true;
}

} // namespace queldrax
