// The login over https against a service on the loopback whose certificate a
// test CA signed, made at test time with openssl: the login verifies against
// the CA the settings name (a file, or a folder of hashed certificates), and
// fails, with nothing sent, against any other or none.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OnlineTestSupport.hpp"
#include "engine/Application.hpp"
#include "online/AdNetworks.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "online/ApplicationLogin.hpp"
#include "tests/support/ChildProcess.hpp"

namespace {

using onlinetest::OnlineFixture;
using testsupport::ChildProcess;
using testsupport::LogCapture;

// The CA, another CA, and the service's certificate signed by the first for
// 127.0.0.1, in `dir`; false (with the reason) when openssl fails.
testing::AssertionResult makeCertificates(const std::filesystem::path& dir) {
    const auto openssl = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{TELLUMBO_OPENSSL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto outcome = ChildProcess::run(argv, "", dir);
        return outcome.status == 0 ? std::string()
                                   : "openssl " + args.front() + ": status " +
                                         std::to_string(outcome.status) + ": " + outcome.err;
    };
    const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt",
                                            "ec_paramgen_curve:prime256v1", "-nodes"};
    const auto withKey = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 1, ecKey.begin(), ecKey.end());
        return args;
    };
    std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1\n"
                                         "basicConstraints=CA:FALSE\n"
                                         "extendedKeyUsage=serverAuth\n";
    const std::string d = dir.string() + "/";
    for (const std::string& error : {
             openssl(withKey({"req", "-x509", "-keyout", d + "ca.key", "-out", d + "ca.pem",
                              "-days", "2", "-subj", "/CN=tellumbo test CA"})),
             openssl(withKey({"req", "-x509", "-keyout", d + "other.key", "-out", d + "other.pem",
                              "-days", "2", "-subj", "/CN=another CA"})),
             openssl(withKey({"req", "-keyout", d + "server.key", "-out", d + "server.csr", "-subj",
                              "/CN=127.0.0.1"})),
             openssl({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey",
                      d + "ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "server.ext",
                      "-out", d + "server.pem"}),
         }) {
        if (!error.empty())
            return testing::AssertionFailure() << error;
    }
    // A folder as OpenSSL reads one: each certificate under its hash.
    std::filesystem::create_directory(dir / "ca-folder");
    std::filesystem::copy_file(dir / "ca.pem", dir / "ca-folder" / "ca.pem");
    if (const std::string error = openssl({"rehash", d + "ca-folder"}); !error.empty())
        return testing::AssertionFailure() << error;
    return testing::AssertionSuccess();
}

class HttpsLoginProcessTest : public OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        engine::Application::setName(AppSettings::kApplicationName);
        AdNetworks::registerStandIns();
        ASSERT_TRUE(makeCertificates(m_certs.path()));
        m_https = std::make_unique<adservice::AdService>(
            onlinetest::kCredential, m_images.path(),
            adservice::AdService::Tls{m_certs.file("server.pem"), m_certs.file("server.key")});
        ASSERT_TRUE(m_https->isValid());
        ASSERT_GT(m_https->start(0), 0);
        ASSERT_TRUE(m_https->setReply(R"({"USERID": 4321})"));
        AppSettings::instance().set(AppSettings::kServiceBaseUrl, m_https->baseUrl());
    }

    void releaseObjects() override {
        m_login.reset();
        m_manager.reset();
    }

    // After the engine, whose HTTP client holds the verified connections open.
    void TearDown() override {
        OnlineFixture::TearDown();
        m_https.reset();
    }

    // A first login, as at a launch.
    void loginAndWait() {
        m_login.reset();
        m_manager = std::make_unique<AdvertisementManager>();
        m_login = std::make_unique<ApplicationLogin>();
        m_login->init(m_manager.get());
        m_login->login();
        ASSERT_TRUE(pumpUntil([this] { return !m_login->isRequestInFlight(); }));
    }

    onlinetest::TempDir m_certs;
    std::unique_ptr<adservice::AdService> m_https;
    std::unique_ptr<AdvertisementManager> m_manager;
    std::unique_ptr<ApplicationLogin> m_login;
};

TEST_F(HttpsLoginProcessTest, TheLoginVerifiesAgainstTheConfiguredCertificatesOnly) {
    struct Row {
        std::string certificates; // "" : the setting left empty
        bool verifies;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {m_certs.file("ca.pem"), true, "the CA's file"},
        {m_certs.file("ca-folder"), true, "a folder holding the CA under its hash"},
        {m_certs.file("other.pem"), false, "another CA's file"},
        {"", false, "no setting: libcurl's own store, which has no test CA"},
        {m_certs.file("missing.pem"), false, "a file that is not there"},
        {m_certs.file("server.key"), false, "a file that holds no certificate"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        AppSettings::instance().set(AppSettings::kCertificateAuthorities, row.certificates);
        store().setIntegerForKey("device_id", 0);
        const std::size_t loginsBefore = m_https->logins().size();
        LogCapture log;
        loginAndWait();
        EXPECT_EQ(m_login->isReplyProcessed(), row.verifies) << testing::PrintToString(log.lines());
        EXPECT_EQ(store().getIntegerForKey("device_id"), row.verifies ? 4321 : 0);
        // A peer that is not verified never sees the request, nor its credential.
        EXPECT_EQ(m_https->logins().size(), loginsBefore + (row.verifies ? 1 : 0));
        if (!row.verifies) {
            EXPECT_EQ(log.count("response failed"), 1);
            EXPECT_EQ(log.count("certificate"), 1) << testing::PrintToString(log.lines());
        }
    }
}

} // namespace
