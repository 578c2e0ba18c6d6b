/*
 * Keeps one secret code in memory and copies it to the system keyring through QtKeychain jobs that
 * answer asynchronously. Store sets the in-memory copy before it starts the keyring write, so a
 * Load that follows at once gets the new code. Load asks the keyring only while nothing was stored
 * this run, and what it reads is passed on without being cached. A failed keyring answer just
 * clears m_keyringWorks.
 */
#include "core/settings/fax_code_store.h"

#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

TVLKeyring::~TVLKeyring() = default;

namespace {

const QString serviceName = QStringLiteral("Vellumio");

class SystemKeyring : public TVLKeyring
{
public:
    void Read(const QString &key, std::function<void(bool, const QString &)> done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(serviceName);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job *j) {
            auto *read = static_cast<QKeychain::ReadPasswordJob *>(j);
            const bool ok = read->error() == QKeychain::NoError;
            done(ok, ok ? read->textData() : QString());
        });
        job->start();
    }

    void Write(const QString &key, const QString &value, std::function<void(bool)> done) override
    {
        QKeychain::Job *job = nullptr;
        if (value.isEmpty()) {
            auto *remove = new QKeychain::DeletePasswordJob(serviceName);
            job = remove;
        } else {
            auto *write = new QKeychain::WritePasswordJob(serviceName);
            write->setTextData(value);
            job = write;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        // The handler runs after this method has returned, when the reference `value` may no
        // longer be valid, so it captures this flag instead.
        const bool removing = value.isEmpty();
        QObject::connect(job, &QKeychain::Job::finished, [done, removing](QKeychain::Job *j) {
            // Removing an entry that is not there is no failure.
            done(j->error() == QKeychain::NoError || (removing && j->error() == QKeychain::EntryNotFound));
        });
        job->start();
    }
};

std::unique_ptr<TVLFaxCodeStore> &storeSlot()
{
    static std::unique_ptr<TVLFaxCodeStore> store;
    return store;
}

} // namespace

std::unique_ptr<TVLKeyring> MakeSystemKeyring()
{
    return std::make_unique<SystemKeyring>();
}

TVLFaxCodeStore::TVLFaxCodeStore(std::unique_ptr<TVLKeyring> keyring)
    : m_keyring(std::move(keyring))
{
}

TVLFaxCodeStore &TVLFaxCodeStore::Instance()
{
    std::unique_ptr<TVLFaxCodeStore> &slot = storeSlot();
    if (!slot)
        slot.reset(new TVLFaxCodeStore(MakeSystemKeyring()));
    return *slot;
}

void TVLFaxCodeStore::SetKeyring(std::unique_ptr<TVLKeyring> keyring)
{
    // The former store is destroyed here: references taken from Instance() become invalid, and its
    // pending Load callbacks are dropped, since their timer is bound to it or their `self` is
    // null.
    storeSlot().reset(new TVLFaxCodeStore(keyring ? std::move(keyring) : MakeSystemKeyring()));
}

void TVLFaxCodeStore::Store(const QString &code)
{
    m_code = code;
    m_known = true;
    QPointer<TVLFaxCodeStore> self(this);
    m_keyring->Write(KeyName(), code, [self](bool ok) {
        if (self && !ok)
            self->m_keyringWorks = false;
    });
}

void TVLFaxCodeStore::Load(std::function<void(const QString &)> done)
{
    if (m_known) {
        const QString code = m_code;
        // The code is copied now, so a Store made before the timer fires does not change this
        // answer; the keyring path below looks at m_code again when its answer arrives.
        QTimer::singleShot(0, this, [done, code] { done(code); });
        return;
    }
    QPointer<TVLFaxCodeStore> self(this);
    m_keyring->Read(KeyName(), [self, done](bool ok, const QString &value) {
        if (!self)
            return;
        if (!ok)
            self->m_keyringWorks = false;
        // A code typed meanwhile wins over the keyring's.
        done(self->m_known ? self->m_code : value);
    });
}
