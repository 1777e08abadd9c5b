// The runner against the reference ad service over real HTTP on 127.0.0.1:
// the login configures every ad kind, the images land in the data directory,
// and the credential never shows in the output.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "tests/desktop/RunnerProcess.hpp"
#include "tests/engine/ImageTestSupport.hpp"
#include "tests/support/AdServiceProcess.hpp"

namespace {

using runner_test::Outcome;

constexpr const char* kCredential = "maker:s3cret-pass";
// Base64 of the credential, as it travels in the Authorization header.
constexpr const char* kCredentialBase64 = "bWFrZXI6czNjcmV0LXBhc3M=";

const std::string kExample = std::string(TELLUMBO_SOURCE_DIR) + "/tools/ad-service/example";

// tools/ad-service as a child process, serving the example reply unless
// given another reply and folder of images.
class AdService {
public:
    explicit AdService(const std::string& replyFile = kExample + "/reply.json",
                       const std::string& imagesDir = kExample)
        : m_process(TELLUMBO_AD_SERVICE,
                    {"--port", "0", "--reply", replyFile, "--images", imagesDir, "--credential-env",
                     "TELLUMBO_TEST_SERVICE_CREDENTIAL"},
                    {std::string("TELLUMBO_TEST_SERVICE_CREDENTIAL=") + kCredential}) {}
    [[nodiscard]] std::string url() const { return m_process.url(); }

private:
    testsupport::AdServiceProcess m_process;
};

using RunnerServiceProcessTest = runner_test::RunnerProcessFixture;

TEST_F(RunnerServiceProcessTest, LoginConfiguresEveryAdKindWithoutShowingTheCredential) {
    AdService service;
    ASSERT_FALSE(service.url().empty()) << "the ad service did not start";
    ::setenv("TELLUMBO_SERVICE_CREDENTIAL", kCredential, 1);
    // Headless frames take microseconds while the transfers take real time,
    // so the run is long in frames. On the title the house ad comes up once
    // its image is in; its close button is at the centre + (265, 205) for the
    // example's 1040 × 800 image shown at half size. Then start leads to the
    // stage map, where banners rotate.
    const Outcome o =
        run({"--headless", "--seed", "1", "--epoch", "100000", "--lang", "ja", "--start", "title",
             "--service", service.url(), "--frames", "200000", "--trace", "-", "--script", "-"},
            "190000 tap 585 685\n190100 tap 320 500\n");
    ::unsetenv("TELLUMBO_SERVICE_CREDENTIAL");
    ASSERT_EQ(o.status, 0) << o.err;

    for (const char* file : {"houseads.png", "iconads0.png", "iconads1.png"})
        EXPECT_TRUE(std::filesystem::exists(m_dir / "data" / file)) << file;

    bool loginSent = false, loginDone = false;
    std::set<std::string> downloads, configured, shown;
    for (const auto& e : lines(o.out)) {
        const std::string event = e["event"];
        if (event == "http") {
            if (e["tag"] == "TRIVO")
                loginSent = e["method"] == "POST";
            else
                downloads.insert(e["url"].get<std::string>());
        } else if (event == "http-done" && e["tag"] == "TRIVO") {
            loginDone = e["ok"] == true;
        } else if (event == "ads") {
            if (e["op"] == "config")
                configured.insert(e["plugin"].get<std::string>());
            if (e["op"] == "show")
                shown.insert(e["plugin"].get<std::string>());
        }
    }
    EXPECT_TRUE(loginSent);
    EXPECT_TRUE(loginDone);
    EXPECT_EQ(downloads.size(), 3u) << "the house image and two icons";
    EXPECT_TRUE(configured.count("AdsAdmob"));
    EXPECT_TRUE(configured.count("AdsNend"));
    EXPECT_FALSE(shown.empty()) << "a banner was drawn on the stage map";

    for (const std::string* text : {&o.out, &o.err}) {
        EXPECT_EQ(text->find(kCredential), std::string::npos);
        EXPECT_EQ(text->find("s3cret"), std::string::npos);
        EXPECT_EQ(text->find(kCredentialBase64), std::string::npos);
    }
}

// With a delay in frames the network keeps the frame loop's time instead of
// the wall clock's: two runs against the same service write the same trace,
// the login and the downloads it starts each arriving three frames after
// they were sent.
TEST_F(RunnerServiceProcessTest, NetDelayGivesTheSameTraceEveryRun) {
    AdService service;
    ASSERT_FALSE(service.url().empty()) << "the ad service did not start";
    ::setenv("TELLUMBO_SERVICE_CREDENTIAL", kCredential, 1);
    const std::vector<std::string> args = {"--headless",  "--start",     "title",  "--seed",
                                           "1",           "--epoch",     "100000", "--frames",
                                           "600",         "--net-delay", "3",      "--service",
                                           service.url(), "--trace",     "-"};
    const Outcome first = run(args);
    // The same data directory, empty again: its path is in log lines.
    std::filesystem::remove_all(m_dir / "data");
    std::filesystem::create_directories(m_dir / "data");
    const Outcome second = run(args);
    ::unsetenv("TELLUMBO_SERVICE_CREDENTIAL");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;

    const auto rawLines = [](const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    };
    const std::vector<std::string> once = rawLines(first.out), twice = rawLines(second.out);
    for (std::size_t k = 0; k < std::min(once.size(), twice.size()); ++k)
        ASSERT_EQ(once[k], twice[k]) << "the first difference, line " << k + 1;
    EXPECT_EQ(once.size(), twice.size());
    EXPECT_TRUE(first.out == second.out) << "the traces differ in bytes";

    std::vector<std::string> network;
    std::optional<std::uint64_t> loginReplyLogged;
    for (const auto& e : lines(first.out)) {
        const std::string event = e["event"];
        if (event == "log" && e["text"] == "response code: 200")
            loginReplyLogged = e["frame"].get<std::uint64_t>();
        if (event != "http" && event != "http-done")
            continue;
        std::string entry = std::to_string(e["frame"].get<std::uint64_t>()) + " " + event + " " +
                            e["tag"].get<std::string>();
        if (event == "http-done")
            entry += e["ok"] == true ? " ok" : " failed";
        network.push_back(entry);
    }
    const std::vector<std::string> expected = {
        "0 http TRIVO", "3 http-done TRIVO ok",    "3 http HOUSEADS",  "3 http 0",
        "3 http 1",     "6 http-done HOUSEADS ok", "6 http-done 0 ok", "6 http-done 1 ok"};
    EXPECT_EQ(network, expected);
    EXPECT_EQ(loginReplyLogged, 3u) << "the login's reply was read";
}

// A data directory given relative to the working directory: the house ad's
// picture is downloaded into it, found there and shown (the store line of
// the time it was shown says so).
TEST_F(RunnerServiceProcessTest, ARelativeDataDirectoryShowsTheHouseAd) {
    AdService service;
    ASSERT_FALSE(service.url().empty()) << "the ad service did not start";
    ::setenv("TELLUMBO_SERVICE_CREDENTIAL", kCredential, 1);
    const std::string relative =
        std::filesystem::relative(m_dir / "data", std::filesystem::current_path()).string();
    ASSERT_NE(relative.front(), '/');
    const Outcome o =
        run({"--headless", "--start", "title", "--seed", "1", "--epoch", "100000", "--frames",
             "600", "--net-delay", "3", "--service", service.url(), "--trace", "-"},
            "", relative);
    ::unsetenv("TELLUMBO_SERVICE_CREDENTIAL");
    ASSERT_EQ(o.status, 0) << o.err;

    bool shown = false;
    std::vector<std::string> missing;
    for (const auto& e : lines(o.out)) {
        if (e["event"] == "store" && e["key"] == "HOUSE_ADS_LAST_TIME")
            shown = true;
        if (e["event"] == "log" && e["text"].get<std::string>().rfind("file not exist", 0) == 0)
            missing.push_back(e["text"]);
    }
    EXPECT_TRUE(std::filesystem::exists(m_dir / "data" / "houseads.png"));
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_TRUE(shown) << "the house ad was not shown";
}

struct HostileImage {
    const char* name;
    std::string (*bytes)();
    const char* refusal; // what the logged reason names
};

void PrintTo(const HostileImage& row, std::ostream* out) {
    *out << row.name;
}

class RunnerHostileImageProcessTest : public runner_test::RunnerProcessFixture,
                                      public testing::WithParamInterface<HostileImage> {};

// One picture served by the reference service as the house ad and as the
// first icon ad. Both downloads arrive and are refused on arrival with a
// log line naming why; nothing is written or marked downloaded, and play
// goes on.
TEST_P(RunnerHostileImageProcessTest, IsRefusedAsHouseAndIconAdWithNothingStored) {
    const HostileImage& row = GetParam();
    const std::filesystem::path images = m_dir / "images";
    std::filesystem::create_directories(images);
    std::ofstream(images / "ad.png", std::ios::binary) << row.bytes();
    std::ofstream(m_dir / "reply.json") << R"({"USERID": 7,
        "HOUSEAD": {"URL_SCHEME": "h", "LINK_URL": "example.invalid/h",
                    "IMG_URL": "${SERVICE}/img/ad.png", "FREQUENCY": 60},
        "ICONAD": {"IMG1_URL": "${SERVICE}/img/ad.png", "URL_SCHEME1": "i",
                   "LINK1_URL": "example.invalid/i"}})";
    AdService service((m_dir / "reply.json").string(), images.string());
    ASSERT_FALSE(service.url().empty()) << "the ad service did not start";
    ::setenv("TELLUMBO_SERVICE_CREDENTIAL", kCredential, 1);
    // Headless frames take microseconds; the run is long enough in frames
    // for both transfers.
    const Outcome o = run({"--headless", "--seed", "1", "--epoch", "100000", "--start", "title",
                           "--service", service.url(), "--frames", "300000", "--trace", "-"});
    ::unsetenv("TELLUMBO_SERVICE_CREDENTIAL");
    ASSERT_EQ(o.status, 0) << o.err.substr(0, 4000);

    std::set<std::string> arrived;
    std::vector<std::string> refusals;
    bool markedDownloaded = false;
    for (const auto& e : lines(o.out)) {
        const std::string event = e["event"];
        if (event == "http-done" && e["tag"] != "TRIVO" && e["ok"] == true) {
            arrived.insert(e["tag"].get<std::string>());
        } else if (event == "log") {
            const std::string text = e["text"];
            if (text.find("is not a decodable image") != std::string::npos)
                refusals.push_back(text);
        } else if (event == "store" && e["key"] == "HOUSE_ADS_DOWNLOAD_FLAG") {
            markedDownloaded = markedDownloaded || e["value"] == true;
        }
    }
    EXPECT_EQ(arrived, (std::set<std::string>{"0", "HOUSEADS"})) << "both downloads arrived";
    ASSERT_EQ(refusals.size(), 2u) << "one refusal for each download";
    for (const std::string& text : refusals)
        EXPECT_NE(text.find(row.refusal), std::string::npos) << text;
    EXPECT_FALSE(markedDownloaded);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "data"))
        EXPECT_EQ(entry.path().filename().string().rfind("tellumbo.sqlite", 0), 0u)
            << "stored: " << entry.path().filename();
}

const HostileImage kHostileImages[] = {
    {"OverlongHuffmanTable", &imagetest::jpegOverlongHuffmanTable, "Premature end"},
    {"FrameWithoutData", &imagetest::jpegFrameWithoutData, "missing SOS"},
    {"StrayBytesBeforeFrame", &imagetest::jpegStrayBytesBeforeFrame, "extraneous bytes"},
    {"HugeClaim", &imagetest::pngHugeClaim, "user limit"},
    {"TruncatedPng", &imagetest::pngTruncated, "cut short"},
};

INSTANTIATE_TEST_SUITE_P(DecoderFault, RunnerHostileImageProcessTest,
                         testing::ValuesIn(kHostileImages),
                         [](const testing::TestParamInfo<HostileImage>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
