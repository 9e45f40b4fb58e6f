// Fuzzes the settings reader with arbitrary files: whatever a hand-edited file holds, the
// values in use stay inside the ranges that keep the phone running, and saving then
// loading again gives the same values.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings/SettingsStore.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Same(const vorma::Settings& a, const vorma::Settings& b) {
    bool same = true;
    vorma::ForEachStoredSetting(a, [&](const char* name, const auto& value) {
        vorma::ForEachStoredSetting(b, [&](const char* other, const auto& otherValue) {
            if (std::string(name) == other && static_cast<std::int64_t>(value) != otherValue)
                same = false;
        });
    });
    return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int serial = 0;
    const QString path =
        QDir::tempPath() +
        QStringLiteral("/vorma-settings-fuzz-%1-%2.conf").arg(::getpid()).arg(serial++);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const vorma::SettingsStore store(path);
    vorma::Settings s;
    store.Load(s);
    Check(s.CaptureRate >= 1 && s.CaptureRate <= 20);
    Check(s.NetworkPort >= 1 && s.NetworkPort <= 65535);
    Check(s.SelfScale == vorma::UsableSelfScale(s.SelfScale, s.SelfVideoWidth, s.SelfVideoHeight));
    Check(s.PartnerScale != 0);

    QFile::remove(path);
    store.Save(s);
    vorma::Settings again;
    store.Load(again);
    Check(Same(s, again));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
    return 0;
}
