#include <algorithm>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "OnlineTestSupport.hpp"
#include "engine/Application.hpp"
#include "engine/HttpResponse.hpp"
#include "engine/JsonReader.hpp"
#include "online/AdNetworks.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "online/ApplicationLogin.hpp"

namespace {

using onlinetest::OnlineFixture;
using testsupport::LogCapture;
using testsupport::TraceCapture;

// Splits a form body into its parameters, decoding %XX.
std::multimap<std::string, std::string> formOf(const std::string& body) {
    std::multimap<std::string, std::string> form;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        std::string decoded;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '%' && i + 2 < value.size()) {
                decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += value[i];
            }
        }
        form.emplace(pair.substr(0, eq), decoded);
        start = end + 1;
    }
    return form;
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class ApplicationLoginTest : public OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        // As the game is launched: its store by its name, its ad networks' stand-ins.
        engine::Application::setName(AppSettings::kApplicationName);
        AdNetworks::registerStandIns();
        m_host->setText("getPackageName", "com.korvanite.tellumbo");
        m_host->setText("getPackageVersion", "1.0.3");
        m_host->setText("getOSVersion", "4.4.2");
        m_host->setText("getModelName", "Nexus 5");
        m_host->setText("getApplicationLanguage", "English");
        m_manager = std::make_unique<AdvertisementManager>();
        m_login = std::make_unique<ApplicationLogin>();
        m_login->init(m_manager.get());
    }

    void releaseObjects() override {
        m_login.reset();
        m_manager.reset();
    }

    // One login, run until its completion has been delivered.
    void loginAndWait() {
        m_login->login();
        ASSERT_TRUE(m_login->isRequestInFlight());
        ASSERT_TRUE(pumpUntil([this] { return !m_login->isRequestInFlight(); }));
    }

    [[nodiscard]] std::string lastBody() const {
        const auto logins = m_service->logins();
        return logins.empty() ? "" : logins.back().body;
    }

    std::unique_ptr<AdvertisementManager> m_manager;
    std::unique_ptr<ApplicationLogin> m_login;
};

TEST_F(ApplicationLoginTest, FirstLaunchSendsNoIdThenTheSavedIdFollows) {
    ASSERT_TRUE(m_service->setReply(R"({"USERID": 1234})"));
    loginAndWait();
    const auto first = m_service->logins();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].authorized);
    EXPECT_EQ(first[0].body,
              "pn=com.korvanite.tellumbo&pv=1.0.3&ov=4.4.2&lang=en&model=Nexus%205&json=1");
    EXPECT_TRUE(m_login->isReplyProcessed());
    EXPECT_EQ(store().getIntegerForKey("device_id"), 1234);

    loginAndWait();
    EXPECT_TRUE(lastBody().ends_with("&json=1&id=1234")) << lastBody();
}

// The diagnostic lines and host questions of a first login, in order; the
// body line is the body exactly as sent.
TEST_F(ApplicationLoginTest, AFirstLoginLogsAndAsksInOrder) {
    const std::string reply =
        R"({"USERID": 5, "DIALOGAD": {"URL_SCHEME": "s", "TEXT": "t", "LINK_URL": "l",)"
        R"( "FREQUENCY": 10}})";
    ASSERT_TRUE(m_service->setReply(reply));
    m_host->clear();
    LogCapture log;
    loginAndWait();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "pn=com.korvanite.tellumbo&pv=1.0.3&ov=4.4.2&lang=en&model=Nexus%205&json=1",
                  "TRIVO login success!", "response code: 200", "TRIVO json: " + reply,
                  "Dialog Ads:l,t,10", "getApplicationLanguage:English"}));
    EXPECT_EQ(
        m_host->methodsSince(0),
        (std::vector<std::string>{"getPackageName", "getPackageVersion", "getOSVersion",
                                  "getModelName", "isAppInstalled", "getApplicationLanguage"}));
}

TEST_F(ApplicationLoginTest, OnlyOneRequestIsInFlight) {
    m_login->login();
    m_login->login(); // back in the foreground before the reply
    m_login->login();
    ASSERT_TRUE(pumpUntil([this] { return !m_login->isRequestInFlight(); }));
    pumpHttp();
    EXPECT_EQ(m_service->logins().size(), 1u);

    m_login->login(); // after the completion a new one goes out
    ASSERT_TRUE(pumpUntil([this] { return !m_login->isRequestInFlight(); }));
    EXPECT_EQ(m_service->logins().size(), 2u);
}

TEST_F(ApplicationLoginTest, ASecondReplyChangesNothing) {
    ASSERT_TRUE(m_service->setReply(R"({"USERID": 7})"));
    loginAndWait();
    ASSERT_TRUE(m_service->setReply(
        R"({"USERID": 8, "DIALOGAD": {"URL_SCHEME": "x", "TEXT": "t", "LINK_URL": "l",
            "FREQUENCY": 5}})"));
    LogCapture log;
    loginAndWait();
    EXPECT_EQ(store().getIntegerForKey("device_id"), 7);
    EXPECT_EQ(m_manager->getDialogAdsFrequency(), 0);
    // The request's body line, then only the completion line.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[0].ends_with("&id=7")) << log.lines()[0];
    EXPECT_EQ(log.lines()[1], "TRIVO login success!");
}

TEST_F(ApplicationLoginTest, LanguageIsJaOnlyForAJapaneseDevice) {
    struct Row {
        const char* device;
        const char* appLanguage;
        const char* sent;
    };
    const Row rows[] = {
        {"ja", "English", "ja"}, // the device decides, not the host's language
        {"fr", "日本語", "en"},  // any other device language is "en"
        {"en", "中文 (中国)", "en"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        engine::Application::setCurrentLanguage(row.device);
        m_host->setText("getApplicationLanguage", row.appLanguage);
        loginAndWait();
        const auto form = formOf(lastBody());
        ASSERT_EQ(form.count("lang"), 1u);
        EXPECT_EQ(form.find("lang")->second, row.sent);
    }
}

// Device texts are percent-encoded, so none can add or change a parameter.
TEST_F(ApplicationLoginTest, DeviceTextsCannotAddParameters) {
    store().setIntegerForKey("device_id", 55);
    m_host->setText("getModelName", "SH-01&id=1 x=y");
    m_host->setText("getPackageVersion", "1.0~beta_2.-");
    loginAndWait();
    const std::string body = lastBody();
    EXPECT_NE(body.find("model=SH-01%26id%3D1%20x%3Dy&"), std::string::npos) << body;
    EXPECT_NE(body.find("pv=1.0~beta_2.-&"), std::string::npos) << body;
    const auto form = formOf(body);
    EXPECT_EQ(form.size(), 7u);
    EXPECT_EQ(form.count("id"), 1u);
    EXPECT_EQ(form.find("id")->second, "55");
    EXPECT_EQ(form.find("model")->second, "SH-01&id=1 x=y");
}

TEST_F(ApplicationLoginTest, HouseAdCandidatesFallThrough) {
    struct Row {
        const char* reason;
        const char* reply;
        const char* expectedLink; // "" when no house ad is configured
    };
    const Row rows[] = {
        {"first installed, second absent: the third",
         R"({"HOUSEAD": {"URL_SCHEME": "installed://", "LINK_URL": "a", "IMG_URL": "i",
                         "FREQUENCY": 1},
             "HOUSEAD3": {"URL_SCHEME": "free3://", "LINK_URL": "c", "IMG_URL": "i",
                          "FREQUENCY": 1}})",
         "c"},
        {"first without a scheme: the second",
         R"({"HOUSEAD": {"LINK_URL": "a", "IMG_URL": "i", "FREQUENCY": 1},
             "HOUSEAD2": {"URL_SCHEME": "free2://", "LINK_URL": "b", "IMG_URL": "i",
                          "FREQUENCY": 1},
             "HOUSEAD3": {"URL_SCHEME": "free3://", "LINK_URL": "c", "IMG_URL": "i",
                          "FREQUENCY": 1}})",
         "b"},
        {"the first accepted stops the search",
         R"({"HOUSEAD": {"URL_SCHEME": "free1://", "LINK_URL": "a", "IMG_URL": "i",
                         "FREQUENCY": 1},
             "HOUSEAD2": {"URL_SCHEME": "free2://", "LINK_URL": "b", "IMG_URL": "i",
                          "FREQUENCY": 1}})",
         "a"},
        {"a malformed first (no image) and a non-object second are skipped",
         R"({"HOUSEAD": {"URL_SCHEME": "free1://", "LINK_URL": "a", "FREQUENCY": 1},
             "HOUSEAD2": "not an entry",
             "HOUSEAD3": {"URL_SCHEME": "free3://", "LINK_URL": "c", "IMG_URL": "i",
                          "FREQUENCY": 1}})",
         "c"},
        {"all installed: none",
         R"({"HOUSEAD": {"URL_SCHEME": "installed://", "LINK_URL": "a", "IMG_URL": "i",
                         "FREQUENCY": 1}})",
         ""},
    };
    m_host->setInstalled("installed://");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_login.reset();
        m_manager = std::make_unique<AdvertisementManager>();
        m_login = std::make_unique<ApplicationLogin>();
        m_login->init(m_manager.get());
        ASSERT_TRUE(m_service->setReply(row.reply));
        loginAndWait();
        pumpHttp();
        EXPECT_EQ(m_manager->getHouseAdsLink(), row.expectedLink);
    }
}

TEST_F(ApplicationLoginTest, DialogAdCandidatesFallThrough) {
    m_host->setInstalled("installed://");
    ASSERT_TRUE(m_service->setReply(
        R"({"DIALOGAD": {"URL_SCHEME": "installed://", "TEXT": "one", "LINK_URL": "l1",
                         "FREQUENCY": 3},
            "DIALOGAD2": {"URL_SCHEME": "free://", "TEXT": "two", "LINK_URL": "l2",
                          "FREQUENCY": true},
            "DIALOGAD3": {"URL_SCHEME": "free://", "TEXT": "three", "LINK_URL": "l3",
                          "FREQUENCY": "10"}})"));
    LogCapture log;
    loginAndWait();
    EXPECT_EQ(m_manager->getDialogAdsText(), "three");
    EXPECT_EQ(m_manager->getDialogAdsLink(), "l3");
    EXPECT_EQ(m_manager->getDialogAdsFrequency(), 10);
    EXPECT_EQ(log.count("\"FREQUENCY\" missing or of the wrong type"), 1);
}

// A text longer than any ad's is not taken: the candidate is skipped as for
// a member of the wrong type, and the next one is used.
TEST_F(ApplicationLoginTest, ATextLongerThanAnyAdsIsNotTaken) {
    const std::string longest(64 * 1024, 'w');
    ASSERT_TRUE(m_service->setReply(nlohmann::json{
        {"DIALOGAD",
         {{"URL_SCHEME", "free://"},
          {"TEXT", longest + "w"},
          {"LINK_URL", "l1"},
          {"FREQUENCY", 3}}},
        {"DIALOGAD2",
         {{"URL_SCHEME", "free://"}, {"TEXT", longest}, {"LINK_URL", "l2"}, {"FREQUENCY", 3}}}}
                                        .dump()));
    LogCapture log;
    loginAndWait();
    EXPECT_EQ(m_manager->getDialogAdsLink(), "l2") << "the longest a text may be is taken";
    EXPECT_TRUE(m_manager->getDialogAdsText() == longest);
    EXPECT_EQ(log.count("\"TEXT\" of 65537 bytes is longer than any ad's 65536; ignored"), 1);
    EXPECT_EQ(log.count("\"TEXT\" missing or of the wrong type"), 1);
}

TEST_F(ApplicationLoginTest, IconsArePackedIntoSlotsInOrder) {
    m_host->setInstalled("mine://");
    ASSERT_TRUE(m_service->setReply(
        R"({"ICONAD": {"IMG1_URL": "", "IMG2_URL": "${SERVICE}/i2.png", "LINK2_URL": "two",
                       "IMG3_URL": "${SERVICE}/i3.png", "URL_SCHEME3": "mine://",
                       "IMG4_URL": 4,
                       "IMG5_URL": "${SERVICE}/i5"}})"));
    LogCapture log;
    loginAndWait();
    EXPECT_EQ(m_manager->getIconAdsCount(), 2);
    EXPECT_EQ(m_manager->getIconAdsLink(0), "two");
    EXPECT_EQ(m_manager->getIconAdsLink(1), "");
    EXPECT_EQ(log.count("\"IMG4_URL\" missing or of the wrong type"), 1);
    pumpHttp();
    auto requested = m_service->imageRequests(); // downloads run side by side
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (std::vector<std::string>{"/i2.png", "/i5-hd.png"}));
}

// FREQUENCY and RATIO may come as numbers or as texts read like atoi.
TEST_F(ApplicationLoginTest, NumberMembersReadAsNumbersOrTexts) {
    struct Row {
        const char* reason;
        const char* value; // JSON
        int expected;
    };
    const Row rows[] = {
        {"a number", "30", 30},
        {"a decimal text", "\"30\"", 30},
        {"leading digits of a text", "\" 42 minutes\"", 42},
        {"a text without digits", "\"often\"", 0},
        {"a fraction is cut", "30.9", 30},
        {"a negative text", "\"-5\"", -5},
        {"beyond 32 bits saturates", "\"99999999999\"", 2147483647},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_login.reset();
        m_manager = std::make_unique<AdvertisementManager>();
        m_login = std::make_unique<ApplicationLogin>();
        m_login->init(m_manager.get());
        const std::string v = row.value;
        ASSERT_TRUE(m_service->setReply(
            R"({"DIALOGAD": {"URL_SCHEME": "s", "TEXT": "t", "LINK_URL": "l", "FREQUENCY": )" + v +
            R"(}, "AD": {"ADMOB": {"PUBLISHERID": "p", "RATIO": )" + v + "}}}"));
        loginAndWait();
        EXPECT_EQ(m_manager->getDialogAdsFrequency(), row.expected);
        EXPECT_EQ(m_manager->getBannerAdsRatio(AdvertisementManager::kSlotAdmob), row.expected);
    }
}

TEST_F(ApplicationLoginTest, BannerNetworksReachTheirSlots) {
    ASSERT_TRUE(m_service->setReply(R"({"AD": {
        "ADMEDIATION": {"KEY": "k", "RATIO": 1},
        "ADMOB": {"RATIO": 2},
        "APPBANK": {"APIKEY": "a", "SPOTID": "s", "RATIO": 3},
        "IMOBILE": {"PUBLISHERID": "p", "MEDIAID": "m", "SPOTID": "s", "RATIO": "4"},
        "WINGIT": {"ID": "w", "RATIO": 5},
        "AMOAD": {"SID": "x", "RATIO": null}}})"));
    LogCapture log;
    loginAndWait();
    using M = AdvertisementManager;
    EXPECT_NE(m_manager->getBannerAds(M::kSlotAdmediation), nullptr);
    EXPECT_EQ(m_manager->getBannerAds(M::kSlotAdmob), nullptr) << "no PUBLISHERID";
    EXPECT_NE(m_manager->getBannerAds(M::kSlotAppBank), nullptr);
    EXPECT_EQ(m_manager->getBannerAds(M::kSlotNend), nullptr) << "absent";
    EXPECT_EQ(m_manager->getBannerAdsRatio(M::kSlotImobile), 4);
    EXPECT_EQ(m_manager->getBannerAdsRatio(M::kSlotWingit), 5);
    EXPECT_EQ(m_manager->getBannerAds(M::kSlotAmoad), nullptr) << "RATIO of the wrong type";
    EXPECT_EQ(log.count("ADMOB skipped"), 1);
    EXPECT_EQ(log.count("AMOAD skipped"), 1);
    EXPECT_EQ(log.count("getApplicationLanguage:English"), 1);
}

TEST_F(ApplicationLoginTest, UserIdThatIsNoNumberSavesZero) {
    store().setIntegerForKey("device_id", 9);
    ASSERT_TRUE(m_service->setReply(R"({"USERID": "1234"})"));
    loginAndWait();
    EXPECT_EQ(store().getIntegerForKey("device_id", -1), 0);
    loginAndWait();
    EXPECT_EQ(lastBody().find("id="), std::string::npos) << lastBody();
}

TEST_F(ApplicationLoginTest, RepliesThatAreNoObjectLeaveTheNextOneToConfigure) {
    for (const char* reply : {"[1, 2]", "\"text\"", "{\"USERID\": ", "<html>", ""}) {
        SCOPED_TRACE(reply);
        m_login = std::make_unique<ApplicationLogin>();
        m_login->init(m_manager.get());
        m_service->setReplyText(reply);
        LogCapture log;
        loginAndWait();
        EXPECT_FALSE(m_login->isReplyProcessed());
        EXPECT_EQ(log.count("TRIVO reply is not a JSON object"), 1);

        ASSERT_TRUE(m_service->setReply(R"({"USERID": 3})"));
        loginAndWait();
        EXPECT_TRUE(m_login->isReplyProcessed());
        EXPECT_EQ(store().getIntegerForKey("device_id"), 3);
        store().setIntegerForKey("device_id", 0);
    }
}

// A login that fails in any way configures nothing; the next one (the next
// return to the foreground) still can.
TEST_F(ApplicationLoginTest, FailedLoginConfiguresNothingThenTheNextSucceeds) {
    struct Row {
        const char* reason;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    const std::string goodAddress = m_service->baseUrl();
    const Row rows[] = {
        {"status 500", [this] { m_service->setLoginStatus(500); },
         [this] { m_service->setLoginStatus(0); }},
        {"connection refused",
         [] {
             AppSettings::instance().set(AppSettings::kServiceBaseUrl,
                                         "http://127.0.0.1:" + std::to_string(closedPort()));
         },
         [goodAddress] { AppSettings::instance().set(AppSettings::kServiceBaseUrl, goodAddress); }},
        {"timeout",
         [this] {
             auto settings = engine::HttpClient::getInstance()->getSettings();
             settings.totalTimeoutSeconds = 1;
             engine::HttpClient::getInstance()->setSettings(settings);
             m_service->setLoginDelay(std::chrono::milliseconds(4000));
         },
         [this] { m_service->setLoginDelay(std::chrono::milliseconds(0)); }},
        {"wrong credential",
         [] {
             AppSettings::instance().set(AppSettings::kServiceCredential, "tellumbo-test:guess");
         },
         [] {
             AppSettings::instance().set(AppSettings::kServiceCredential, onlinetest::kCredential);
         }},
    };
    ASSERT_TRUE(m_service->setReply(R"({"USERID": 77,
        "DIALOGAD": {"URL_SCHEME": "s", "TEXT": "t", "LINK_URL": "l", "FREQUENCY": 5}})"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_login = std::make_unique<ApplicationLogin>();
        m_manager = std::make_unique<AdvertisementManager>();
        m_login->init(m_manager.get());
        store().setIntegerForKey("device_id", 0);

        row.breakIt();
        LogCapture log;
        loginAndWait();
        EXPECT_FALSE(m_login->isReplyProcessed());
        EXPECT_EQ(store().getIntegerForKey("device_id"), 0);
        EXPECT_EQ(m_manager->getDialogAdsFrequency(), 0);
        EXPECT_EQ(log.count("response failed"), 1);
        EXPECT_EQ(log.count("error buffer: "), 1);

        row.mendIt();
        loginAndWait();
        EXPECT_TRUE(m_login->isReplyProcessed());
        EXPECT_EQ(store().getIntegerForKey("device_id"), 77);
        EXPECT_EQ(m_manager->getDialogAdsFrequency(), 5);
    }
}

TEST_F(ApplicationLoginTest, WithoutAServiceAddressNothingIsSent) {
    AppSettings::instance().set(AppSettings::kServiceBaseUrl, "");
    LogCapture log;
    TraceCapture trace;
    m_login->login();
    EXPECT_FALSE(m_login->isRequestInFlight());
    EXPECT_EQ(engine::HttpClient::getInstance()->pendingCount(), 0u);
    EXPECT_EQ(log.lines().size(), 1u);
    for (const std::string& line : trace.lines()) {
        EXPECT_EQ(line.find("\"event\":\"http\""), std::string::npos) << line;
    }
}

TEST_F(ApplicationLoginTest, AnAddressWithAUserPartIsRefused) {
    AppSettings::instance().set(AppSettings::kServiceBaseUrl,
                                "http://tellumbo-test:s3cret-Pa55@127.0.0.1:1");
    LogCapture log;
    m_login->login();
    EXPECT_FALSE(m_login->isRequestInFlight());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].find("s3cret"), std::string::npos);
}

TEST_F(ApplicationLoginTest, TheCredentialIsNeverLoggedNorTraced) {
    ASSERT_TRUE(m_service->setReply(R"({"USERID": 5})"));
    LogCapture log;
    TraceCapture trace;
    loginAndWait();                 // success
    m_service->setLoginStatus(401); // and a refusal
    loginAndWait();
    AppSettings::instance().set(AppSettings::kServiceCredential, "tellumbo-test:other-Secret");
    loginAndWait();

    const std::string secrets[] = {"s3cret-Pa55", "other-Secret",
                                   "dGVsbHVtYm8tdGVzdDpzM2NyZXQtUGE1NQ==", "Authorization"};
    ASSERT_FALSE(log.lines().empty());
    ASSERT_FALSE(trace.lines().empty());
    for (const auto& lines : {log.lines(), trace.lines()}) {
        for (const std::string& line : lines) {
            for (const std::string& secret : secrets) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
    }
}

// A service that echoes the request's Authorization header (or the
// credential in any other form) gets its reply logged whole, with the
// credential masked; values from the reply that reach the store trace are
// masked too.
TEST_F(ApplicationLoginTest, AnEchoedCredentialIsMaskedInTheLogAndTheTrace) {
    const std::string reply =
        R"({"USERID": 5, "echo": {"Authorization": "Basic dGVsbHVtYm8tdGVzdDpzM2NyZXQtUGE1NQ=="},)"
        R"( "DIALOGAD": {"URL_SCHEME": "s", "TEXT": "tellumbo-test%3As3cret-Pa55",)"
        R"( "LINK_URL": "http:\/\/x\/?u=tellumbo-test:s3cret-Pa55", "FREQUENCY": 10}})";
    ASSERT_TRUE(m_service->setReply(reply));
    TraceCapture trace;
    LogCapture log;
    loginAndWait();
    ASSERT_TRUE(m_login->isReplyProcessed());
    EXPECT_EQ(m_manager->getDialogAdsLink(), "http://x/?u=tellumbo-test:s3cret-Pa55");

    EXPECT_EQ(log.count(R"(TRIVO json: {"USERID": 5, "echo": {"Authorization": "Basic ****"},)"),
              1);
    EXPECT_EQ(log.count(R"("TEXT": "****",)"), 1);
    EXPECT_EQ(log.count("Dialog Ads:http://x/?u=****,****,10"), 1);
    ASSERT_FALSE(trace.lines().empty());
    for (const auto& lines : {log.lines(), trace.lines()}) {
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
            EXPECT_EQ(line.find("dGVsbHVtYm8tdGVzdDpzM2NyZXQtUGE1NQ"), std::string::npos) << line;
        }
    }
}

// What a service may echo of the credential beyond the forms masked above:
// each row's reply carries one, and no log or trace line may show `leak`, a
// part of it that only the credential (or its password) would write.
TEST_F(ApplicationLoginTest, EveryEchoedFormOfTheCredentialIsMasked) {
    struct Row {
        const char* reason;
        const char* echo; // JSON text, in the reply
        const char* leak;
    };
    const Row rows[] = {
        {"the password alone", R"("pw=s3cret-Pa55")", "s3cret"},
        {"Base64 one byte into a group", R"("eHRlbGx1bWJvLXRlc3Q6czNjcmV0LVBhNTUh")",
         "1bWJvLXRlc3Q6czNjcmV0"},
        {"Base64 two bytes into a group", R"("eHl0ZWxsdW1iby10ZXN0OnMzY3JldC1QYTU1IQ==")",
         "dW1iby10ZXN0OnMzY3JldC"},
        {"percent-encoded twice", R"("u=tellumbo-test%253As3cret-Pa55")", "s3cret"},
        {"a JSON escape", R"("tellumbo-test\u003as3cret-Pa55")", "s3cret"},
        {"the password as JSON escapes", R"("\u0073\u0033cret-Pa55")", "cret-Pa55"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_login = std::make_unique<ApplicationLogin>();
        m_login->init(m_manager.get());
        ASSERT_TRUE(m_service->setReply(std::string(R"({"USERID": 5, "echo": )") + row.echo +
                                        R"(, "DIALOGAD": {"URL_SCHEME": "s", "TEXT": )" + row.echo +
                                        R"(, "LINK_URL": "l", "FREQUENCY": 1}})"));
        TraceCapture trace;
        LogCapture log;
        loginAndWait();
        ASSERT_TRUE(m_login->isReplyProcessed());
        EXPECT_EQ(log.count("TRIVO json: "), 1);
        EXPECT_EQ(log.count("Dialog Ads:l,"), 1);
        for (const auto& lines : {log.lines(), trace.lines()}) {
            for (const std::string& line : lines) {
                EXPECT_EQ(line.find(row.leak), std::string::npos) << line;
            }
        }
    }
}

// A long reply is logged cut, masked before the cut, with its length named;
// a reply up to the limit is logged as it came.
TEST_F(ApplicationLoginTest, ALongReplyIsLoggedCutWithItsLength) {
    constexpr std::size_t kShown = ApplicationLogin::kLoggedBodyBytes;
    // {"USERID": 5, "pad": "<text>"} of exactly `size` bytes, the credential
    // at `credentialAt` of it when that is not 0.
    const auto replyOf = [](std::size_t size, std::size_t credentialAt) {
        std::string reply = R"({"USERID": 5, "pad": ")";
        reply += std::string(size - reply.size() - 2, 'p') + "\"}";
        if (credentialAt > 0) {
            reply.replace(credentialAt, std::string(onlinetest::kCredential).size(),
                          onlinetest::kCredential);
        }
        return reply;
    };
    struct Row {
        const char* reason;
        std::string reply;
        std::string line;
    };
    const std::string atLimit = replyOf(kShown, 0);
    const std::string overLimit = replyOf(kShown + 1, 0);
    const std::string large = replyOf(1 << 20, 0);
    const std::string acrossTheCut = replyOf(kShown + 100, kShown - 6);
    const Row rows[] = {
        {"at the limit: whole", atLimit, "TRIVO json: " + atLimit},
        {"one byte over: cut", overLimit,
         "TRIVO json: " + overLimit.substr(0, kShown) + " (4097 bytes, first 4096 shown)"},
        {"a megabyte: cut", large,
         "TRIVO json: " + large.substr(0, kShown) + " (1048576 bytes, first 4096 shown)"},
        {"the credential across the cut: none of it shows", acrossTheCut,
         "TRIVO json: " + acrossTheCut.substr(0, kShown - 6) +
             "****pp (4196 bytes, first 4096 shown)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_login = std::make_unique<ApplicationLogin>();
        m_login->init(m_manager.get());
        store().setIntegerForKey("device_id", 0);
        m_service->setReplyText(row.reply);
        LogCapture log;
        loginAndWait();
        EXPECT_TRUE(m_login->isReplyProcessed());
        EXPECT_EQ(store().getIntegerForKey("device_id"), 5);
        ASSERT_EQ(log.count("TRIVO json: "), 1);
        for (const std::string& line : log.lines()) {
            if (line.starts_with("TRIVO json: ")) {
                EXPECT_EQ(line, row.line);
            }
        }
    }
}

// The reply arrives parsed from the HTTP worker; the frame that delivers it
// reads that, and parses nothing of the body itself.
TEST_F(ApplicationLoginTest, TheReplyIsTakenAsTheWorkerParsedIt) {
    engine::HttpResponse response;
    response.status = 200;
    response.succeeded = true;
    response.body = R"({"USERID": 1})";
    response.json = engine::JsonReader::read(R"({"USERID": 9})");
    LogCapture log;
    m_login->onHttpRequestCompleted(response);
    EXPECT_TRUE(m_login->isReplyProcessed());
    EXPECT_EQ(store().getIntegerForKey("device_id"), 9);
    EXPECT_EQ(log.count(R"(TRIVO json: {"USERID": 1})"), 1) << "the body is what is logged";

    m_login = std::make_unique<ApplicationLogin>();
    m_login->init(m_manager.get());
    response.json = engine::JsonReader::read("{\"USERID\": ");
    m_login->onHttpRequestCompleted(response);
    EXPECT_FALSE(m_login->isReplyProcessed());
    EXPECT_EQ(log.count("json parse failed (11 bytes)"), 1);
}

// A redirect of the login would carry its body and credential elsewhere
// (here: the real service, on another port): it is a failed login.
TEST_F(ApplicationLoginTest, ARedirectedLoginIsAFailedLogin) {
    httplib::Server elsewhere;
    const std::string target = m_service->baseUrl() + ApplicationLogin::kPath;
    elsewhere.Post(ApplicationLogin::kPath, [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(target, 307);
    });
    elsewhere.set_keep_alive_max_count(1); // stops at once, without waiting on the client
    const int port = elsewhere.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { elsewhere.listen_after_bind(); });
    ASSERT_TRUE(m_service->setReply(R"({"USERID": 5})"));
    AppSettings::instance().set(AppSettings::kServiceBaseUrl,
                                "http://127.0.0.1:" + std::to_string(port));
    LogCapture log;
    loginAndWait();
    elsewhere.stop();
    serving.join();
    EXPECT_FALSE(m_login->isReplyProcessed());
    EXPECT_TRUE(m_service->logins().empty()) << "the POST was sent on";
    EXPECT_EQ(log.count("response code: 307"), 1);
    EXPECT_EQ(log.count("response failed"), 1);
    EXPECT_EQ(log.count("error buffer: redirect not followed: HTTP status 307"), 1);
}

// The service address is a base: a path in it stays, the service's path
// goes under it; anything that is not a plain base is refused before a
// request is made.
TEST_F(ApplicationLoginTest, TheServiceAddressIsABase) {
    struct Row {
        const char* reason;
        std::string base;
        const char* requested; // the login's URL, or null when refused
        const char* message;   // the refusal's log line, part of it
    };
    const std::string host = "http://127.0.0.1:" + std::to_string(closedPort());
    const Row rows[] = {
        {"a bare host", host, "/trivo/post/post_android.php", nullptr},
        {"a trailing slash", host + "/", "/trivo/post/post_android.php", nullptr},
        {"a path", host + "/game/api", "/game/api/trivo/post/post_android.php", nullptr},
        {"a path and slashes", host + "/game//", "/game/trivo/post/post_android.php", nullptr},
        {"a query", host + "/game?key=1", nullptr, "carries a query"},
        {"an empty query", host + "?", nullptr, "carries a query"},
        {"a fragment", host + "/game#top", nullptr, "carries a fragment"},
        {"a query that looks like a user part", host + "?u=a@b", nullptr, "carries a query"},
        {"a user part", "http://maker:pw@127.0.0.1:1/game", nullptr, "carries a user part"},
        {"not http", "ftp://127.0.0.1/game", nullptr, "is not http or https"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        AppSettings::instance().set(AppSettings::kServiceBaseUrl, row.base);
        TraceCapture trace;
        LogCapture log;
        m_login->login();
        const bool sent = m_login->isRequestInFlight();
        ASSERT_TRUE(pumpUntil([this] { return !m_login->isRequestInFlight(); }));
        std::vector<std::string> requests;
        for (const std::string& line : trace.lines()) {
            if (line.find(R"("event":"http")") != std::string::npos) {
                requests.push_back(line);
            }
        }
        if (row.requested == nullptr) {
            EXPECT_FALSE(sent);
            EXPECT_TRUE(requests.empty());
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find(row.message), std::string::npos) << log.lines()[0];
            EXPECT_EQ(log.lines()[0].find("127.0.0.1"), std::string::npos) << log.lines()[0];
        } else {
            EXPECT_TRUE(sent);
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_NE(requests[0].find(R"("url":")" + host + row.requested + "\""),
                      std::string::npos)
                << requests[0];
        }
    }
}

TEST(ApplicationLoginFormTest, BodyKeepsItsFormAndEncodesValues) {
    struct Row {
        const char* reason;
        const char* model;
        int id;
        const char* body;
    };
    const Row rows[] = {
        {"no id while 0", "X", 0, "pn=p&pv=v&ov=o&lang=en&model=X&json=1"},
        {"no id while negative", "X", -3, "pn=p&pv=v&ov=o&lang=en&model=X&json=1"},
        {"id when positive", "X", 1234, "pn=p&pv=v&ov=o&lang=en&model=X&json=1&id=1234"},
        {"reserved and non-ASCII bytes", "a+b/c?é", 0,
         "pn=p&pv=v&ov=o&lang=en&model=a%2Bb%2Fc%3F%C3%A9&json=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(ApplicationLogin::formBody("p", "v", "o", "en", row.model, row.id), row.body);
    }
}

} // namespace
