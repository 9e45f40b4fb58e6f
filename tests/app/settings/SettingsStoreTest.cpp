#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <map>
#include <string>

#include "app/settings/SettingsStore.h"

namespace vorma {
namespace {

std::map<std::string, std::int64_t> AsMap(const Settings& s) {
    std::map<std::string, std::int64_t> values;
    ForEachStoredSetting(s, [&](const char* name, const auto& field) { values[name] = field; });
    return values;
}

class SettingsStoreTest : public ::testing::Test {
  protected:
    QString path() const { return dir_.filePath("VormaPhone.conf"); }

    void WriteFile(const QByteArray& text) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // What a later start reads after `s` was saved into `file`.
    static Settings SaveThenLoad(const QString& file, const Settings& s) {
        SettingsStore(file).Save(s);
        Settings read;
        SettingsStore(file).Load(read);
        return read;
    }

    Settings LoadFrom(const QByteArray& text) {
        WriteFile(text);
        Settings s;
        SettingsStore(path()).Load(s);
        return s;
    }

    QTemporaryDir dir_;
};

TEST_F(SettingsStoreTest, NoFileKeepsDefaults) {
    Settings s;
    SettingsStore(path()).Load(s);
    EXPECT_EQ(AsMap(s), AsMap(Settings{}));
    EXPECT_EQ(s.SelfVideoWidth, 640u);
    EXPECT_EQ(s.SelfVideoHeight, 480u);
    EXPECT_EQ(s.SelfScale, 100u);
    EXPECT_EQ(s.SendVideo, 1u);
    EXPECT_EQ(s.SendAudio, 1u);
    EXPECT_EQ(s.CaptureRate, 4u);
    EXPECT_EQ(s.NetworkPort, 4500u);
    EXPECT_EQ(s.SelfViewPosX, 100);
    EXPECT_EQ(s.SelfViewPosY, 100);
    EXPECT_FALSE(QFile::exists(path())) << "loading must not create the file";
}

TEST_F(SettingsStoreTest, EveryValueRoundTripsUnderItsOwnName) {
    Settings written;
    std::int64_t next = 1;
    // Distinct values that survive BringIntoRange, so a swapped or misspelt name shows.
    ForEachStoredSetting(written, [&](const char*, auto& field) { field = next++; });
    written.SelfViewPosY = -50;
    SetText(written.AudioInputDevice, "alsa_input.usb-Headset-00.mono-fallback");
    SetText(written.AudioOutputDevice, "Ausgang: Lautsprecher \xC3\xBC");
    written.EncoderChoice = Settings::kEfficientEncoderChoice;
    SettingsStore(path()).Save(written);

    Settings read;
    SettingsStore(path()).Load(read);
    EXPECT_EQ(AsMap(read), AsMap(written));
    EXPECT_EQ(read.AudioInputDevice, written.AudioInputDevice);
    EXPECT_EQ(read.AudioOutputDevice, written.AudioOutputDevice);

    QSettings raw(path(), QSettings::IniFormat);
    // The 22, the test source, the ring time-out, the callers' switches, the encoder, the
    // two sound switches, the router switch, the rate control switch and the two sound
    // devices.
    EXPECT_EQ(raw.allKeys().size(), 33);
    EXPECT_EQ(raw.value("AudioInputDevice").toString(), "alsa_input.usb-Headset-00.mono-fallback");
    EXPECT_EQ(raw.value("SelfScale").toString(), "1");
    EXPECT_EQ(raw.value("NetworkPort").toString(), "11");
    EXPECT_EQ(raw.value("StatisticsViewPosY").toString(), "22");
    EXPECT_EQ(raw.value("SelfViewPosY").toString(), "-50");
    EXPECT_EQ(raw.value("VideoTestSource").toString(), "23");
    EXPECT_EQ(raw.value("OnlyKnownCallers").toString(), "25");
    EXPECT_EQ(raw.value("PlainCallsAllowed").toString(), "26");
    EXPECT_EQ(raw.value("EncoderChoice").toString(), "1");
    EXPECT_EQ(raw.value("AutoPortMapping").toString(), "28");
}

TEST_F(SettingsStoreTest, HandWrittenFileIsReadByTheStoredNames) {
    const Settings s = LoadFrom(
        "[General]\nSelfScale=50\nSelfVideoWidth=320\nSelfVideoHeight=240\nPartnerScale=75\n"
        "SendVideo=0\nSendAudio=0\nAudioInputDriver=2\nAudioOutputDriver=3\nVideoDriver=1\n"
        "CaptureRate=10\nNetworkPort=5000\nAudioNoiseReduction=0\nAudioNoiseSensitivity=4\n"
        "AudioDelayBlocks=25\nCompComplexity=99\nQualityCoding=0\nSelfViewPosX=-10\n"
        "SelfViewPosY=20\nPartnerViewPosX=30\nPartnerViewPosY=40\nStatisticsViewPosX=50\n"
        "StatisticsViewPosY=60\nVideoTestSource=1\nAutoPortMapping=1\n");
    EXPECT_EQ(s.SelfScale, 50u);
    EXPECT_EQ(s.SelfVideoWidth, 320u);
    EXPECT_EQ(s.SelfVideoHeight, 240u);
    EXPECT_EQ(s.PartnerScale, 75u);
    EXPECT_EQ(s.SendVideo, 0u);
    EXPECT_EQ(s.SendAudio, 0u);
    EXPECT_EQ(s.AudioInputDriver, 2u);
    EXPECT_EQ(s.AudioOutputDriver, 3u);
    EXPECT_EQ(s.VideoDriver, 1u);
    EXPECT_EQ(s.CaptureRate, 10u);
    EXPECT_EQ(s.NetworkPort, 5000u);
    EXPECT_EQ(s.AudioNoiseReduction, 0u);
    EXPECT_EQ(s.AudioNoiseSensitivity, 4u);
    EXPECT_EQ(s.AudioDelayBlocks, 25u);
    EXPECT_EQ(s.CompComplexity, 99u);
    EXPECT_EQ(s.QualityCoding, 0u);
    EXPECT_EQ(s.SelfViewPosX, -10);
    EXPECT_EQ(s.SelfViewPosY, 20);
    EXPECT_EQ(s.PartnerViewPosX, 30);
    EXPECT_EQ(s.PartnerViewPosY, 40);
    EXPECT_EQ(s.StatisticsViewPosX, 50);
    EXPECT_EQ(s.StatisticsViewPosY, 60);
    EXPECT_EQ(s.VideoTestSource, 1u);
    EXPECT_EQ(s.AutoPortMapping, 1u);
}

TEST_F(SettingsStoreTest, CameraSizeInUseIsStoredAtExit) {
    SettingsStore store(path());
    Settings first;
    store.Load(first);
    ASSERT_EQ(first.SelfVideoWidth, 640u);
    // The camera offered only 320 x 240 and the capture device stored what it delivers.
    first.SelfVideoWidth = 320;
    first.SelfVideoHeight = 240;
    store.Save(first);

    Settings next;
    store.Load(next);
    EXPECT_EQ(next.SelfVideoWidth, 320u);
    EXPECT_EQ(next.SelfVideoHeight, 240u);
}

TEST_F(SettingsStoreTest, CameraNameIsStoredBesideItsIndex) {
    SettingsStore store(path());
    Settings first;
    first.VideoDriverName = "usb-0000:00:14.0-1";
    store.Save(first);
    Settings next;
    store.Load(next);
    EXPECT_EQ(next.VideoDriverName, "usb-0000:00:14.0-1");
    // No name, no key; a name longer than any device gives is not taken.
    next.VideoDriverName.clear();
    store.Save(next);
    EXPECT_FALSE(QSettings(path(), QSettings::IniFormat).contains("VideoDriverName"));
    EXPECT_EQ(LoadFrom("[General]\nVideoDriverName=" + QByteArray(300, 'x') + "\n").VideoDriverName,
              "");
}

TEST_F(SettingsStoreTest, SaveCreatesTheFolders) {
    const QString nested = dir_.filePath("Vorma Media/sub/VormaPhone.conf");
    Settings s;
    s.PartnerScale = 150;
    EXPECT_EQ(SaveThenLoad(nested, s).PartnerScale, 150u);
}

TEST_F(SettingsStoreTest, MissingValuesKeepWhatTheCallerHolds) {
    Settings s;
    s.QualityCoding = 77;
    WriteFile("[General]\nNetworkPort=6000\n");
    SettingsStore(path()).Load(s);
    EXPECT_EQ(s.NetworkPort, 6000u);
    EXPECT_EQ(s.QualityCoding, 77u);
}

struct ValueCase {
    const char* text;       // the line in the file
    std::int64_t expected;  // the value in use after loading
};

class StoredValueTest : public SettingsStoreTest,
                        public ::testing::WithParamInterface<ValueCase> {};

TEST_P(StoredValueTest, IsUsedAsReadOrBroughtIntoRange) {
    const QByteArray line = GetParam().text;
    const std::string name = line.left(line.indexOf('=')).toStdString();
    const Settings s = LoadFrom("[General]\n" + line + "\n");
    EXPECT_EQ(AsMap(s).at(name), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredValueTest,
    ::testing::Values(
        // The listening port: any port a socket can bind, else the default.
        ValueCase{"NetworkPort=5000", 5000}, ValueCase{"NetworkPort=1", 1},
        ValueCase{"NetworkPort=65535", 65535}, ValueCase{"NetworkPort=0", 4500},
        ValueCase{"NetworkPort=65536", 4500}, ValueCase{"NetworkPort=-1", 4500},
        // The grab timer divides 1000 by the rate.
        ValueCase{"CaptureRate=0", 1}, ValueCase{"CaptureRate=1", 1},
        ValueCase{"CaptureRate=20", 20}, ValueCase{"CaptureRate=21", 20},
        ValueCase{"CaptureRate=4294967295", 20},
        // The encoder takes quality and complexity up to 100.
        ValueCase{"QualityCoding=100", 100}, ValueCase{"QualityCoding=101", 100},
        ValueCase{"QualityCoding=-1", 100}, ValueCase{"CompComplexity=0", 0},
        ValueCase{"CompComplexity=250", 100},
        // The encoder: the efficient one by its number, anything else the compatible one.
        ValueCase{"EncoderChoice=1", 1}, ValueCase{"EncoderChoice=0", 0},
        ValueCase{"EncoderChoice=2", 0}, ValueCase{"EncoderChoice=-1", 0},
        // Scales: 0 or a main window above 16384 px act as 100 (640 x 480 request).
        ValueCase{"SelfScale=0", 100}, ValueCase{"SelfScale=25", 25},
        ValueCase{"SelfScale=2550", 2550}, ValueCase{"SelfScale=2555", 100},
        ValueCase{"SelfScale=4294967295", 100}, ValueCase{"PartnerScale=0", 100},
        ValueCase{"PartnerScale=200", 200},
        // Not a 32-bit decimal number: counts as missing.
        ValueCase{"QualityCoding=abc", 50}, ValueCase{"QualityCoding=12abc", 50},
        ValueCase{"QualityCoding=", 50}, ValueCase{"QualityCoding=0x10", 50},
        ValueCase{"QualityCoding=1.5", 50}, ValueCase{"QualityCoding=\"1,2\"", 50},
        ValueCase{"QualityCoding=1,2", 50}, ValueCase{"QualityCoding=4294967296", 50},
        ValueCase{"SelfViewPosX=-2147483649", 100}, ValueCase{"QualityCoding=\" 7 \"", 7},
        // Window places: beyond 2^30 px a window's right or bottom edge would leave int.
        ValueCase{"SelfViewPosX=-2147483648", -1073741824LL},
        ValueCase{"PartnerViewPosX=2147483647", 1073741824},
        ValueCase{"StatisticsViewPosY=1073741825", 1073741824},
        ValueCase{"SelfViewPosY=-1073741824", -1073741824LL},
        ValueCase{"PartnerViewPosY=1073741824", 1073741824},
        // Other values are used as read, whatever their size or sign.
        ValueCase{"PartnerViewPosY=-300", -300}, ValueCase{"AudioDelayBlocks=1000", 1000},
        ValueCase{"SendVideo=7", 7}, ValueCase{"SelfVideoWidth=16344", 16344},
        ValueCase{"SelfVideoHeight=16273", 16273},
        // A requested size whose main window no screen could show even at 100 % (it is
        // all there is to size the window by without a camera) is asked for as 640 x 480.
        ValueCase{"SelfVideoWidth=16345", 640}, ValueCase{"SelfVideoHeight=16274", 480},
        ValueCase{"SelfVideoWidth=-1", 640}),
    [](const auto& test) { return std::to_string(test.index); });

struct ScaleCase {
    bool partner;  // partner view, else main window
    std::uint32_t scale, width, height, expected;
};

TEST(UsableScaleTest, KeepsWindowsWithinTheLimit) {
    const ScaleCase cases[] = {
        {false, 200, 320, 240, 200},
        {false, 0, 320, 240, 100},
        // Main window: the picture plus 40 px in width and 87 + 24 px in height.
        {false, 200, 8172, 100, 200},
        {false, 200, 8173, 100, 100},
        {false, 200, 100, 8136, 200},
        {false, 200, 100, 8137, 100},
        // 671088700 * 640 wraps around in 32 bits into a small window.
        {false, 671088700, 640, 480, 100},
        // Partner view: the picture plus 40 px in width and 57 px in height.
        {true, 300, 176, 144, 300},
        {true, 0, 176, 144, 100},
        {true, 200, 8172, 100, 200},
        {true, 200, 8173, 100, 100},
        {true, 200, 100, 8163, 200},
        {true, 200, 100, 8164, 100},
    };
    for (const ScaleCase& c : cases) {
        const auto usable = c.partner ? UsablePartnerScale : UsableSelfScale;
        EXPECT_EQ(usable(c.scale, c.width, c.height), c.expected)
            << (c.partner ? "partner " : "self ") << c.scale << "% of " << c.width << "x"
            << c.height;
    }
}

TEST_F(SettingsStoreTest, LoadedSizeAndScaleMakeAMainWindowWithinTheLimit) {
    const char* sizes[] = {
        "SelfVideoWidth=100000\nSelfVideoHeight=100000",
        "SelfVideoWidth=4294967295\nSelfScale=25",
        "SelfVideoHeight=42949673\nSelfScale=10000",
        "SelfVideoWidth=16345\nSelfVideoHeight=100",
    };
    for (const char* text : sizes) {
        const Settings s = LoadFrom(QByteArray("[General]\n") + text + "\n");
        const std::uint64_t scale = s.SelfScale;
        EXPECT_LE(scale * s.SelfVideoWidth / 100 + 40, kMaxWindowExtent) << text;
        EXPECT_LE(scale * s.SelfVideoHeight / 100 + 87 + 24, kMaxWindowExtent) << text;
    }
    // Width and height are replaced together, also when only one of them is too large.
    const Settings s = LoadFrom("[General]\nSelfVideoWidth=100000\nSelfVideoHeight=240\n");
    EXPECT_EQ(s.SelfVideoWidth, 640u);
    EXPECT_EQ(s.SelfVideoHeight, 480u);
}

TEST_F(SettingsStoreTest, UnwritableFileIsNotReported) {
    // A plain file where the folder should be: nothing can be created below it.
    WriteFile("not a folder");
    const QString below = path() + "/VormaPhone.conf";
    Settings s;
    s.NetworkPort = 6000;
    EXPECT_EQ(SaveThenLoad(below, s).NetworkPort, 4500u);
}

TEST(SettingsStoreLocationTest, DefaultFileIsPerUserUnderTheConfigFolder) {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    const QString base =
        xdg.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(xdg);
    EXPECT_EQ(SettingsStore::DefaultFilePath().toStdString(),
              (base + "/Vorma Media/VormaPhone.conf").toStdString());
    EXPECT_EQ(SettingsStore().filePath(), SettingsStore::DefaultFilePath());
}

}  // namespace
}  // namespace vorma

namespace vorma {
namespace {

// A stored device name is taken as it is, unless it carries control characters or would
// not fit; then the device choice by number holds.
TEST(SettingsStoreTextTest, DeviceNamesThatCannotBeKeptAreRefused) {
    struct Case {
        std::string stored;
        std::string taken;
    };
    const Case cases[] = {
        {"alsa_output.pci-0000_00_1f.3.analog-stereo",
         "alsa_output.pci-0000_00_1f.3.analog-stereo"},
        {"with\\x01control", ""},
        {"new\\nline", ""},
        {std::string(256, 'a'), ""},
        {std::string(255, 'a'), std::string(255, 'a')},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.conf");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(("[General]\nAudioOutputDevice=\"" + c.stored + "\"\n").c_str());
        out.close();
        Settings s;
        SettingsStore(file).Load(s);
        EXPECT_EQ(TextOf(s.AudioOutputDevice), c.taken) << c.stored;
    }
}

}  // namespace
}  // namespace vorma
