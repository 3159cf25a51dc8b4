// kova-play's reading side: what it hands the library for each kind of file,
// checked on clips made here with ffmpeg, and the stream types and sound
// parameters it chooses by codec.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LiveSource.h"
#include "MediaSource.h"
#include "Options.h"
#include "StreamChoice.h"
#include "WallFile.h"

namespace kovaplay {
namespace {

const std::string kDir = KOVA_PLAY_MEDIA_TEST_DIR;

/* Makes a clip with ffmpeg unless it is there; empty when ffmpeg fails. */
std::string Clip(const std::string &name, const std::string &arguments)
{
    const std::string path = kDir + "/" + name;
    std::ifstream probe(path);
    if (probe.good()) return path;
    std::system(("mkdir -p '" + kDir + "'").c_str());
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : "";
}

const std::string kPicture = "-f lavfi -i color=c=red:s=320x240:r=25,drawbox=x=t*40:y=0:w=20:h=20:color=white:t=fill ";
const std::string kTone = "-f lavfi -i sine=f=440:r=8000 ";

std::vector<Packet> ReadAll(MediaSource &source, size_t limit = 100000)
{
    std::vector<Packet> packets;
    Packet p;
    std::string error;
    while (packets.size() < limit && source.Read(p, error)) packets.push_back(p);
    EXPECT_EQ(error, "");
    return packets;
}

bool StartsWith(const std::vector<uint8_t> &data, std::initializer_list<uint8_t> prefix)
{
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

/* NAL unit types of an Annex B access unit. */
std::vector<int> NalTypes(const std::vector<uint8_t> &unit)
{
    std::vector<int> types;
    for (size_t i = 0; i + 3 < unit.size(); ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) types.push_back(unit[i + 3] & 0x1F);
    return types;
}

TEST(KovaPlayStreamChoice, TypeAndSoundFollowTheCodecs)
{
    MediaInfo info;
    info.video = VideoCodec::H264;
    EXPECT_EQ(ChooseStream(info).streamType, 98);
    EXPECT_FALSE(ChooseStream(info).setAudio);

    info.audio = AudioCodec::G711MuLaw;
    info.sampleRate = 8000;
    info.channels = 1;
    StreamChoice c = ChooseStream(info);
    EXPECT_EQ(c.streamType, 100);
    EXPECT_TRUE(c.setAudio);
    EXPECT_EQ(c.audioType, 2);
    EXPECT_EQ(c.sampleRate, 8000);
    EXPECT_EQ(c.channels, 1);
    EXPECT_EQ(c.bitRate, 0);
    EXPECT_EQ(c.bitsPerSample, 16);

    info.audio = AudioCodec::G711ALaw;
    EXPECT_EQ(ChooseStream(info).streamType, 16);
    EXPECT_EQ(ChooseStream(info).audioType, 3);

    info.audio = AudioCodec::G726;
    info.audioBitRate = 32000;
    c = ChooseStream(info);
    EXPECT_EQ(c.streamType, 98);  // no type has G.726: the video-only type keeps the given sound
    EXPECT_EQ(c.audioType, 17);
    EXPECT_EQ(c.bitRate, 32000);

    info.video = VideoCodec::Mpeg4;
    EXPECT_EQ(ChooseStream(info).streamType, 2);
    info.audio = AudioCodec::G711MuLaw;
    EXPECT_EQ(ChooseStream(info).streamType, 96);

    info.video = VideoCodec::Mjpeg;
    EXPECT_EQ(ChooseStream(info).streamType, 192);
    info.audio = AudioCodec::G711ALaw;
    EXPECT_EQ(ChooseStream(info).streamType, 104);
    EXPECT_EQ(ChooseStream(info, 23).streamType, 23);

    MediaInfo vendor;
    vendor.vendor = true;
    vendor.video = VideoCodec::H264;
    vendor.audio = AudioCodec::G711ALaw;
    vendor.sampleRate = 8000;
    EXPECT_EQ(ChooseStream(vendor).streamType, 102);
    EXPECT_FALSE(ChooseStream(vendor).setAudio);  // the vendor player reads the sound from the stream
}

TEST(KovaPlayMedia, Mp4H264LeavesAsAnnexBWithParameterSetsAndSoundInTimeOrder)
{
    const std::string path =
        Clip("h264-alaw.mov", kPicture + kTone + "-t 3 -c:v libx264 -bf 0 -g 25 -pix_fmt yuv420p -c:a pcm_alaw");
    ASSERT_FALSE(path.empty());
    std::string error;
    auto source = OpenMedia(path, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->Info().video, VideoCodec::H264);
    EXPECT_EQ(source->Info().audio, AudioCodec::G711ALaw);
    EXPECT_EQ(source->Info().width, 320);
    EXPECT_EQ(source->Info().sampleRate, 8000);

    const std::vector<Packet> packets = ReadAll(*source);
    int pictures = 0;
    size_t soundBytes = 0;
    long long last = -1;
    for (const Packet &p : packets) {
        EXPECT_GE(p.ms, last - 1) << "packets leave in time order";
        last = std::max(last, (long long)p.ms);
        if (p.audio) {
            EXPECT_LE(p.data.size(), 320u) << "sound in pieces of at most 40 ms";
            soundBytes += p.data.size();
            continue;
        }
        ++pictures;
        EXPECT_TRUE(StartsWith(p.data, {0, 0, 0, 1}) || StartsWith(p.data, {0, 0, 1})) << "Annex B";
        if (p.key) {
            const std::vector<int> types = NalTypes(p.data);
            EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end()) << "SPS before each key picture";
            EXPECT_NE(std::find(types.begin(), types.end(), 5), types.end());
        }
    }
    EXPECT_EQ(pictures, 75);
    EXPECT_NEAR(double(soundBytes), 3 * 8000, 400) << "every byte of sound handed out";
    EXPECT_TRUE(packets.front().key);
}

TEST(KovaPlayMedia, Mpeg4CarriesItsConfigurationAndG726PiecesAreWholeCodewords)
{
    const std::string path =
        Clip("mpeg4-g726.mkv", kPicture + kTone + "-t 2 -c:v mpeg4 -g 25 -bf 0 -c:a adpcm_g726 -b:a 24k");
    ASSERT_FALSE(path.empty());
    std::string error;
    auto source = OpenMedia(path, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->Info().audio, AudioCodec::G726);
    EXPECT_EQ(source->Info().audioBitRate, 24000);
    for (const Packet &p : ReadAll(*source)) {
        if (p.audio) {
            EXPECT_LE(p.data.size(), 120u);  // 40 ms at 24 kbit/s
            EXPECT_EQ(p.data.size() % 3, 0u) << "3-bit G.726 packs 8 samples into 3 bytes";
        } else if (p.key) {
            EXPECT_TRUE(StartsWith(p.data, {0, 0, 1, 0xB0}) || StartsWith(p.data, {0, 0, 1, 0x00}))
                << "configuration before the key picture";
        }
    }
}

TEST(KovaPlayMedia, SeekLandsOnAKeyPictureAtOrBeforeTheTarget)
{
    const std::string path = Clip("h264.ts", kPicture + "-t 4 -c:v libx264 -bf 0 -g 25 -pix_fmt yuv420p");
    ASSERT_FALSE(path.empty());
    std::string error;
    auto source = OpenMedia(path, error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(source->Seek(2500, error)) << error;
    Packet p;
    ASSERT_TRUE(source->Read(p, error));
    EXPECT_TRUE(p.key);
    EXPECT_LE(p.ms, 2500);
    EXPECT_GE(p.ms, 1000);
    ASSERT_TRUE(source->Seek(0, error));
    ASSERT_TRUE(source->Read(p, error));
    EXPECT_EQ(p.ms, 0);
}

TEST(KovaPlayMedia, VendorFileLeavesWhole)
{
    // Pictures large enough to fill many packs.
    const std::string ps = Clip("vendor-body.mpg", "-f lavfi -i testsrc2=s=320x240:r=25 -t 2 -c:v libx264 -bf 0 -g 25 "
                                                   "-b:v 800k -pix_fmt yuv420p -f vob");
    ASSERT_FALSE(ps.empty());
    std::ifstream in(ps, std::ios::binary);
    std::vector<uint8_t> file = {'4', 'H', 'K', 'H'};
    file.resize(40, 0);
    file.insert(file.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string path = kDir + "/vendor.hik";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    ASSERT_TRUE(IsVendorFile(path));
    std::string error;
    auto source = OpenMedia(path, error);
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(source->Info().vendor);
    EXPECT_EQ(source->Info().video, VideoCodec::H264);
    const std::vector<Packet> packets = ReadAll(*source);
    ASSERT_GT(packets.size(), 10u);
    EXPECT_EQ(packets[0].data, std::vector<uint8_t>(file.begin(), file.begin() + 40)) << "the header first";
    std::vector<uint8_t> joined;
    long long last = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        joined.insert(joined.end(), packets[i].data.begin(), packets[i].data.end());
        EXPECT_GE(packets[i].ms, last);
        last = packets[i].ms;
        if (i > 0) {
            EXPECT_TRUE(StartsWith(packets[i].data, {0, 0, 1, 0xBA})) << "piece " << i << " starts a pack";
        }
    }
    EXPECT_EQ(joined, file) << "every byte, once, in order";
    EXPECT_GE(last, 1800);

    // Between two key pictures (one a second): the piece after the seek is
    // the earlier key picture, whole from its pack.
    ASSERT_TRUE(source->Seek(1500, error)) << error;
    Packet p;
    ASSERT_TRUE(source->Read(p, error));
    EXPECT_TRUE(StartsWith(p.data, {0, 0, 1, 0xBA}));
    EXPECT_LE(p.ms, 1500);
    const std::vector<int> types = NalTypes(p.data);
    EXPECT_NE(std::find(types.begin(), types.end(), 5), types.end()) << "a key picture at " << p.ms << " ms";

    // Back to the start (as when the file loops): the header and every byte again.
    ASSERT_TRUE(source->Seek(0, error)) << error;
    joined.clear();
    for (const Packet &again : ReadAll(*source)) joined.insert(joined.end(), again.data.begin(), again.data.end());
    EXPECT_EQ(joined, file) << "a new pass sends the whole stream again";
}

TEST(KovaPlayMedia, UnplayableFilesSayWhy)
{
    std::string error;
    EXPECT_FALSE(OpenMedia(kDir + "/no-such-file.mp4", error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    const std::string text = kDir + "/not-media.mp4";
    std::ofstream(text) << "not a recording\n";
    error.clear();
    EXPECT_FALSE(OpenMedia(text, error));
    EXPECT_FALSE(error.empty());

    const std::string vp9 = Clip("vp9.mkv", kPicture + "-t 0.2 -c:v libvpx-vp9");
    if (!vp9.empty()) {
        error.clear();
        EXPECT_FALSE(OpenMedia(vp9, error));
        EXPECT_NE(error.find("vp9"), std::string::npos) << error;
    }
}

TEST(KovaPlayOptions, CommandLine)
{
    auto parse = [](std::vector<const char *> args, Options &o, std::string &error) {
        args.insert(args.begin(), "kova-play");
        bool help = false;
        return ParseOptions(int(args.size()), const_cast<char **>(args.data()), o, help, error);
    };
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"--sound", "2", "--speed", "5", "--at", "3:seek=+10", "--snapshot", "p.bmp", "a", "b", "c"}, o,
                      error))
        << error;
    EXPECT_EQ(o.panes, 4);
    EXPECT_EQ(o.files.size(), 3u);
    EXPECT_EQ(o.commands, (std::vector<std::string>{"0:sound=2", "0:speed=5", "3:seek=+10", "end:snapshot=p.bmp"}));

    Options many;
    std::vector<const char *> seventeen(17, "x");
    EXPECT_FALSE(parse(seventeen, many, error));
    Options grid;
    EXPECT_FALSE(parse({"--grid", "5", "a"}, grid, error));
    Options tooFew;
    EXPECT_FALSE(parse({"--grid", "1", "a", "b"}, tooFew, error));
    Options none;
    EXPECT_FALSE(parse({"--duration", "3"}, none, error));
    Options size;
    EXPECT_FALSE(parse({"--pane-size", "20x20", "a"}, size, error));
}

TEST(KovaPlayWallFile, BadLinesAreReportedWithTheirNumberAndSkipped)
{
    // Each bad line follows one good pane line: the good ones are kept.
    const struct {
        const char *line, *problem;
    } rows[] = {
        {"lonely", "a pane needs a name"},
        {"grid 5", "grid takes 1, 4, 9 or 16"},
        {"grid", "grid takes"},
        {"cam rtsp://h/x stream-type=0", "stream-type takes a positive number"},
        {"cam rtsp://h/x stream-type=abc", "stream-type takes"},
        {"cam rtsp://h/x loud", "unknown word 'loud'"},
        {"first rtsp://h/again", "the name first is taken by line 1"},
        {"cam2 rtsp://h/y sound", "only one pane has the sound (line 1 has it)"},
    };
    for (const auto &row : rows) {
        const WallPlan plan = ParseWall(std::string("first rtsp://h/a sound\n") + row.line + "\nlast /x.mp4 # note\n");
        ASSERT_EQ(plan.problems.size(), 1u) << row.line;
        EXPECT_EQ(plan.problems[0].rfind("2: ", 0), 0u) << plan.problems[0];
        EXPECT_NE(plan.problems[0].find(row.problem), std::string::npos) << row.line << ": " << plan.problems[0];
        ASSERT_EQ(plan.panes.size(), 2u) << row.line;
        EXPECT_EQ(plan.panes[1].name, "last");
        EXPECT_EQ(plan.panes[1].line, 3);
    }
    // Comments, blank lines and CR line ends; a grid too small keeps the first panes.
    const WallPlan plan = ParseWall("# wall\r\n\ngrid 1\r\na f.mp4 stream-type=98\r\nb g.mp4\n");
    ASSERT_EQ(plan.panes.size(), 1u);
    EXPECT_EQ(plan.grid, 1);
    EXPECT_EQ(plan.panes[0].source, "f.mp4");
    EXPECT_EQ(plan.panes[0].streamType, 98);
    EXPECT_EQ(plan.problems, (std::vector<std::string>{"5: no pane left in a grid of 1"}));
}

TEST(KovaPlayLive, CredentialsNeverShow)
{
    const struct {
        const char *url, *shown;
    } rows[] = {
        {"rtsp://admin:secret@10.0.0.5:554/Streaming/101", "rtsp://***@10.0.0.5:554/Streaming/101"},
        {"rtsp://admin@10.0.0.5/x", "rtsp://***@10.0.0.5/x"},
        {"http://10.0.0.7/video.cgi?user=admin&pwd=secret&res=hi", "http://10.0.0.7/video.cgi?user=***&pwd=***&res=hi"},
        {"http://h/a?x=1#Password=frag", "http://h/a?x=1#Password=frag"},
        {"udp://127.0.0.1:5000?localaddr=127.0.0.1", "udp://127.0.0.1:5000?localaddr=127.0.0.1"},
        {"rtsp://u:p@h/path/with@sign", "rtsp://***@h/path/with@sign"},
        {"/recordings/a@b.mp4", "/recordings/a@b.mp4"},
    };
    for (const auto &row : rows) EXPECT_EQ(RedactUrl(row.url), row.shown) << row.url;
}

}  // namespace
}  // namespace kovaplay
