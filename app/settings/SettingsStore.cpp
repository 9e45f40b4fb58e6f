#include "app/settings/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>
#include <type_traits>

#include "files/AtomicFile.h"

namespace vorma {
namespace {

constexpr char kOrganisation[] = "Vorma Media";
constexpr char kApplication[] = "VormaPhone";
constexpr std::uint32_t kDefaultPort = 4500;
constexpr std::uint32_t kDefaultScale = 100;
constexpr std::uint32_t kMinCaptureRate = 1;
// The camera's stable name: a bus position or a driver's card name, both short.
constexpr const char* kVideoDriverName = "VideoDriverName";
constexpr std::size_t kMaxVideoDriverName = 256;
constexpr std::uint32_t kMaxCaptureRate = 20;
constexpr std::uint32_t kMaxCodingSetting = 100;

// Main window: 20 px border left and right; 25 above, 62 below the picture, plus the
// 24 px advanced-mode strip. Partner view: 25 above and 32 below.
constexpr std::uint64_t kSelfExtraWidth = 40;
constexpr std::uint64_t kSelfExtraHeight = 87 + 24;
constexpr std::uint64_t kPartnerExtraWidth = 40;
constexpr std::uint64_t kPartnerExtraHeight = 57;

constexpr std::uint32_t kDefaultVideoWidth = 640;
constexpr std::uint32_t kDefaultVideoHeight = 480;

bool WindowFits(std::uint32_t scale, std::uint32_t width, std::uint32_t height,
                std::uint64_t extraWidth, std::uint64_t extraHeight) {
    // 64-bit so that a huge stored scale or size cannot wrap around into a small window.
    const std::uint64_t w = std::uint64_t{scale} * width / 100 + extraWidth;
    const std::uint64_t h = std::uint64_t{scale} * height / 100 + extraHeight;
    return w <= kMaxWindowExtent && h <= kMaxWindowExtent;
}

std::uint32_t UsableScale(std::uint32_t scale, std::uint32_t width, std::uint32_t height,
                          std::uint64_t extraWidth, std::uint64_t extraHeight) {
    if (scale == 0 || !WindowFits(scale, width, height, extraWidth, extraHeight))
        return kDefaultScale;
    return scale;
}

// A stored value is one 32-bit word; the text may show it signed or unsigned. Anything
// else (not decimal, trailing junk, out of 32-bit range) counts as missing.
std::optional<std::uint32_t> ParseWord(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QString:  // as read from the file
        case QMetaType::Int:      // as written earlier by this process
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            break;
        default:  // lists ("1,2"), byte arrays and other @-encoded values
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = value.toString().trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    if (n < std::numeric_limits<std::int32_t>::min() ||
        n > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

// Window places stay this far from the ends of int, so that a window's right and bottom
// edges (place plus at most kMaxWindowExtent) can be computed in int.
constexpr std::int32_t kMaxWindowPlace = 1 << 30;

void BringPlaceIntoRange(std::int32_t& place) {
    place = std::clamp(place, -kMaxWindowPlace, kMaxWindowPlace);
}

}  // namespace

std::uint32_t UsableSelfScale(std::uint32_t scale, std::uint32_t width, std::uint32_t height) {
    return UsableScale(scale, width, height, kSelfExtraWidth, kSelfExtraHeight);
}

std::uint32_t UsablePartnerScale(std::uint32_t scale, std::uint32_t width, std::uint32_t height) {
    return UsableScale(scale, width, height, kPartnerExtraWidth, kPartnerExtraHeight);
}

void BringIntoRange(Settings& s) {
    // The grab timer's period is 1000 / rate ms.
    if (s.CaptureRate < kMinCaptureRate) s.CaptureRate = kMinCaptureRate;
    if (s.CaptureRate > kMaxCaptureRate) s.CaptureRate = kMaxCaptureRate;
    if (s.NetworkPort < 1 || s.NetworkPort > 65535) s.NetworkPort = kDefaultPort;
    // The encoder refuses a quality or complexity above 100, which would leave every call
    // without video.
    s.QualityCoding = std::min(s.QualityCoding, kMaxCodingSetting);
    s.CompComplexity = std::min(s.CompComplexity, kMaxCodingSetting);
    if (s.EncoderChoice != Settings::kEfficientEncoderChoice)
        s.EncoderChoice = Settings::kCompatibleEncoderChoice;
    // Without a camera to replace it, the requested size alone sizes the main window: one
    // that no window can show even unscaled is asked for at the default size instead.
    if (!WindowFits(kDefaultScale, s.SelfVideoWidth, s.SelfVideoHeight, kSelfExtraWidth,
                    kSelfExtraHeight)) {
        s.SelfVideoWidth = kDefaultVideoWidth;
        s.SelfVideoHeight = kDefaultVideoHeight;
    }
    // The camera's actual size is checked again when it starts; the partner's picture
    // size is known only during a call, so PartnerScale gets its full check in use.
    s.SelfScale = UsableSelfScale(s.SelfScale, s.SelfVideoWidth, s.SelfVideoHeight);
    if (s.PartnerScale == 0) s.PartnerScale = kDefaultScale;
    for (std::int32_t* place : {&s.SelfViewPosX, &s.SelfViewPosY, &s.PartnerViewPosX,
                                &s.PartnerViewPosY, &s.StatisticsViewPosX, &s.StatisticsViewPosY})
        BringPlaceIntoRange(*place);
}

SettingsStore::SettingsStore() : filePath_(DefaultFilePath()) {}

SettingsStore::SettingsStore(QString filePath) : filePath_(std::move(filePath)) {}

QString SettingsStore::DefaultFilePath() {
    // On Linux the native format is this same INI format, in a ".conf" file.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication)
        .fileName();
}

SettingsStore::LoadResult SettingsStore::Load(Settings& settings) const {
    // Looked at before the INI parser reads it all into memory.
    const files::ReadResult read = files::ReadWholeFile(Path(), kMaxSettingsFileSize);
    if (read.status == files::ReadResult::Status::Missing) {
        BringIntoRange(settings);
        return {LoadResult::Status::Missing, 0};
    }
    if (read.status == files::ReadResult::Status::Failed) {
        BringIntoRange(settings);
        return {LoadResult::Status::Unreadable, read.error};
    }
    if (read.longer) {
        BringIntoRange(settings);
        return {LoadResult::Status::TooLarge, EFBIG};
    }
    const QSettings file(filePath_, QSettings::IniFormat);
    ForEachStoredSetting(settings, [&file](const char* name, auto& field) {
        if (const auto word = ParseWord(file.value(name)))
            field = static_cast<std::remove_reference_t<decltype(field)>>(*word);
    });
    // A text with control characters, or too long to keep, is left at its default.
    ForEachStoredText(settings, [&file](const char* name, StoredText& field) {
        const QVariant value = file.value(name);
        if (value.typeId() != QMetaType::QString) return;
        const QString text = value.toString();
        const bool plain = std::none_of(
            text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
        StoredText taken{};
        if (plain && SetText(taken, text.toStdString())) field = taken;
    });
    const QVariant driverName = file.value(kVideoDriverName);
    if (driverName.typeId() == QMetaType::QString &&
        driverName.toString().size() <= static_cast<qsizetype>(kMaxVideoDriverName))
        settings.VideoDriverName = driverName.toString().toStdString();
    BringIntoRange(settings);
    return {LoadResult::Status::Loaded, 0};
}

int SettingsStore::Save(const Settings& settings) const {
    // QSettings writes the INI text into a private copy that keeps every other line of the
    // file; the copy's bytes then replace the file atomically, through a link if it is
    // one, with the system's error when that fails.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return EIO;
    const QString copy = scratch.filePath(QStringLiteral("settings.conf"));
    const files::ReadResult old = files::ReadWholeFile(Path(), kMaxSettingsFileSize);
    if (old.status == files::ReadResult::Status::Read && !old.longer) {
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(old.bytes.data()),
                      static_cast<qint64>(old.bytes.size())) !=
                static_cast<qint64>(old.bytes.size()))
            return EIO;
    }
    {
        QSettings file(copy, QSettings::IniFormat);
        ForEachStoredSetting(settings, [&file](const char* name, const auto& field) {
            file.setValue(name, static_cast<qlonglong>(field));
        });
        ForEachStoredText(settings, [&file](const char* name, const StoredText& field) {
            file.setValue(name, QString::fromStdString(TextOf(field)));
        });
        if (settings.VideoDriverName.empty())
            file.remove(kVideoDriverName);
        else
            file.setValue(kVideoDriverName, QString::fromStdString(settings.VideoDriverName));
        file.sync();
        if (file.status() != QSettings::NoError) return EIO;
    }
    const files::ReadResult text = files::ReadWholeFile(copy.toStdString(), kMaxSettingsFileSize);
    if (text.status != files::ReadResult::Status::Read || text.longer) return EIO;
    const std::filesystem::path target = files::WriteTarget(Path());
    std::error_code ignored;
    if (!target.parent_path().empty())
        std::filesystem::create_directories(target.parent_path(), ignored);
    return files::WriteWholeFile(target, text.bytes);
}

std::filesystem::path SettingsStore::Path() const {
    return std::filesystem::path(filePath_.toStdString());
}

}  // namespace vorma
