// The host bridge against a real JVM started in this process with
// -Xcheck:jni. One JVM per process: the host class on the class path decides
// which suite runs (--host=recording: a host that records every call;
// --host=bare: a host class without any method). Everything the JVM prints
// is also collected, and any JNI warning fails the test that caused it.

#include <gtest/gtest.h>

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Application.hpp"
#include "engine/JniHostAccess.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"
#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"
#include "tests/online/HostOperationTable.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace {

using nlohmann::json;

// Written with slashes, the form FindClass expects.
constexpr const char* kHostClass = "com/korvanite/gameengine/CommonFunction";
// The name expected on threads the bridge attaches. It follows from the application name, which
// the thread test therefore sets before starting its threads.
constexpr const char* kAttachedThreadName = "tellumbo-native";

// Set by startJvm, and g_mode by main, before the tests run, and only read afterwards, so they
// need no lock. The collected output does, because the JVM may print from its own threads.
JavaVM* g_vm = nullptr;
std::string g_mode;
std::mutex g_outputMutex;
std::string g_jvmOutput;

// Everything the JVM prints passes through here on its way to the stream.
jint JNICALL collectJvmOutput(FILE* stream, const char* format, va_list args) {
    // A va_list can be walked only once. The copy serves the buffer, and the original is left for
    // the final vfprintf.
    va_list copy;
    va_copy(copy, args);
    char buffer[4096];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    // vsnprintf returns the length the whole text would have had, so the append is capped at what
    // the buffer holds: a message of 5000 characters adds 4095 here, while the stream still gets
    // all of it. A negative result is a formatting error and adds nothing.
    if (length > 0) {
        const std::lock_guard lock(g_outputMutex);
        g_jvmOutput.append(buffer, std::min<std::size_t>(length, sizeof buffer - 1));
    }
    return std::vfprintf(stream, format, args);
}

// A mark is a byte offset into text that only grows, so it stays valid and separates the output of
// one test from that of earlier ones.
std::size_t jvmOutputMark() {
    const std::lock_guard lock(g_outputMutex);
    return g_jvmOutput.size();
}

std::string jvmOutputSince(std::size_t mark) {
    const std::lock_guard lock(g_outputMutex);
    return g_jvmOutput.substr(mark);
}

// GetEnv answers for the calling thread and leaves env null on one that is not attached. The main
// thread is attached because it created the JVM; other threads need their own JNIEnv.
JNIEnv* mainEnv() {
    JNIEnv* env = nullptr;
    g_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    return env;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Read as unsigned char, because a negative char would give a negative index. The byte 0xE4
    // becomes "e4".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---- the test's own access to the recording host (plain JNI, ASCII only) --

// Every helper call must check, or -Xcheck:jni rightly complains.
bool failed(JNIEnv* env) {
    if (!env->ExceptionCheck())
        return false;
    // A pending exception must be cleared before most other JNI calls. The failure is recorded
    // without leaving the caller, which still has its local frame to pop.
    env->ExceptionDescribe();
    env->ExceptionClear();
    ADD_FAILURE() << "the test host threw";
    return true;
}

// GetStringUTFChars returns modified UTF-8, which matches the usual encoding for ASCII but not for
// 4-byte characters. That is why the host reports text arguments as hex.
std::string readAscii(JNIEnv* env, jstring text) {
    const char* chars = env->GetStringUTFChars(text, nullptr);
    std::string copy = chars ? chars : "";
    env->ReleaseStringUTFChars(text, chars);
    return copy;
}

// Fetches the calls recorded since the last time and empties the record, so a test can check one
// operation at a time. The text is copied before the frame is popped, as its reference ends there.
// The default argument is evaluated at each call and suits the main thread only.
std::string takeCalls(JNIEnv* env = mainEnv()) {
    env->PushLocalFrame(4);
    jclass cls = env->FindClass(kHostClass);
    jmethodID id = env->GetStaticMethodID(cls, "takeCalls", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(env->CallStaticObjectMethod(cls, id));
    std::string calls = failed(env) ? "" : readAscii(env, text);
    env->PopLocalFrame(nullptr);
    return calls;
}

int callCount() {
    JNIEnv* env = mainEnv();
    env->PushLocalFrame(2);
    jclass cls = env->FindClass(kHostClass);
    const jint count =
        env->CallStaticIntMethod(cls, env->GetStaticMethodID(cls, "callCount", "()I"));
    failed(env);
    env->PopLocalFrame(nullptr);
    return count;
}

// Takes the environment as a parameter because the worker threads call it too, and a JNIEnv is
// valid only on its own thread.
int liveThreadsNamed(JNIEnv* env, const char* name) {
    env->PushLocalFrame(4);
    jclass cls = env->FindClass(kHostClass);
    jmethodID id = env->GetStaticMethodID(cls, "liveThreadsNamed", "(Ljava/lang/String;)I");
    const jint count = env->CallStaticIntMethod(cls, id, env->NewStringUTF(name));
    failed(env);
    env->PopLocalFrame(nullptr);
    return count;
}

// What the recording host is told to answer, by result type. nullText makes it return a null
// string whatever text holds, and throwIn names the method that is to throw. wide has 64 bits so
// that a test can go beyond what the bridge keeps.
struct HostAnswers {
    std::string text = "answer";
    bool nullText = false;
    bool boolean = true;
    int integer = 7;
    std::int64_t wide = 7;
    std::string throwIn;
};

void configure(const HostAnswers& answers) {
    JNIEnv* env = mainEnv();
    env->PushLocalFrame(4);
    jclass cls = env->FindClass(kHostClass);
    jmethodID id =
        env->GetStaticMethodID(cls, "configure", "(Ljava/lang/String;ZZIJLjava/lang/String;)V");
    // The text travels as hex because NewStringUTF expects modified UTF-8 and would not take
    // 4-byte characters unchanged. The casts matter: the arguments are variadic, so their widths
    // must match the ZZIJ of the signature or the JVM would read the wrong values.
    env->CallStaticVoidMethod(cls, id, env->NewStringUTF(hex(answers.text).c_str()),
                              static_cast<jboolean>(answers.nullText),
                              static_cast<jboolean>(answers.boolean),
                              static_cast<jint>(answers.integer), static_cast<jlong>(answers.wide),
                              env->NewStringUTF(answers.throwIn.c_str()));
    failed(env);
    env->PopLocalFrame(nullptr);
}

// The line the recording host writes for a row of the operation table.
std::string recordOf(const hosttable::HostOperation& op) {
    std::string line = op.method;
    for (const json& arg : op.args) {
        line += '|';
        if (arg.is_string())
            line += "s:" + hex(arg.get<std::string>());
        else if (arg.is_boolean())
            line += std::string("z:") + (arg.get<bool>() ? "true" : "false");
        else if (arg.is_number_float())
            line += "f:" + arg.dump();
        else
            line += "i:" + arg.dump();
    }
    return line;
}

// The records are separated by newlines with none at the end, so eight records hold seven
// newlines. Empty text has to be handled apart, or it would count as one line.
std::size_t countLines(const std::string& text) {
    if (text.empty())
        return 0;
    std::size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// ---- fixtures -------------------------------------------------------------

class JvmTest : public testing::Test {
protected:
    explicit JvmTest(const char* mode) : m_mode(mode) {}

    void SetUp() override {
        // GTEST_SKIP returns from this function only, so a derived SetUp has to check IsSkipped()
        // before it touches the host.
        if (g_mode != m_mode)
            GTEST_SKIP() << "needs the " << m_mode << " host on the class path";
        m_outputMark = jvmOutputMark();
        m_access.setJavaVM(g_vm);
        // Only a pointer is installed and the fixture owns the object, so TearDown must uninstall
        // it before the fixture is destroyed.
        engine::HostAccess::install(&m_access);
    }

    void TearDown() override {
        // TearDown runs after a skipped SetUp too, when nothing was installed and no mark was
        // taken.
        if (g_mode != m_mode)
            return;
        engine::HostAccess::install(nullptr);
        // Covers the main thread only, as pending exceptions belong to a thread.
        EXPECT_FALSE(mainEnv()->ExceptionCheck()) << "an exception was left pending";
        const std::string output = jvmOutputSince(m_outputMark);
        // The JVM carries on after most of the misuse that -Xcheck:jni finds and only prints a
        // warning, so the text has to be searched for the test to fail.
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    }

    // The capture lives as long as the fixture, so tests compare sizes before and after a call
    // instead of expecting absolute counts.
    std::vector<std::string> log() const { return m_log.lines(); }

    CommonFunction& bridge() { return *CommonFunction::getInstance(); }

    engine::JniHostAccess m_access;

private:
    std::string m_mode;
    std::size_t m_outputMark = 0;
    testsupport::LogCapture m_log;
};

class HostBridgeJvmTest : public JvmTest {
protected:
    HostBridgeJvmTest() : JvmTest("recording") {}
    void SetUp() override {
        JvmTest::SetUp();
        if (IsSkipped())
            return;
        // The host keeps its answers and its record in static state, and the JVM is shared by the
        // whole process. Default answers and an emptied record undo what an earlier test left.
        configure(HostAnswers{});
        takeCalls();
    }
};

class HostBridgeMissingTest : public JvmTest {
protected:
    HostBridgeMissingTest() : JvmTest("bare") {}
};

json answerFor(const std::string& signature, const HostAnswers& answers) {
    const std::string type = signature.substr(signature.find(')') + 1);
    if (type == "V")
        return nullptr;
    if (type == "Z")
        return answers.boolean;
    if (type == "I")
        return answers.integer;
    // The bridge returns longs as 32-bit values, so the expected answer is cut the same way.
    if (type == "J")
        return static_cast<std::int32_t>(answers.wide);
    return answers.text;
}

TEST_F(HostBridgeJvmTest, EveryOperationReachesItsMethodWithArgumentsUnchanged) {
    HostAnswers answers;
    answers.text = hosttable::kChinese + " " + hosttable::kEmoji;
    answers.integer = -12;
    answers.wide = 1234;
    configure(answers);
    for (const auto& op : hosttable::operations()) {
        SCOPED_TRACE(op.method);
        const json result = op.invoke(bridge());
        // Compares the whole record, so an operation that called the host twice, or called another
        // method as well, fails here too.
        EXPECT_EQ(takeCalls(), recordOf(op));
        EXPECT_EQ(result, answerFor(op.signature, answers));
    }
}

TEST_F(HostBridgeJvmTest, ResultsConvertAsTheHostGaveThem) {
    struct Row {
        HostAnswers answers;
        std::function<json(CommonFunction&)> call;
        json expected;
        const char* reason;
    };
    // Starts from the default answers and changes only what a row is about.
    auto with = [](auto change) {
        HostAnswers answers;
        change(answers);
        return answers;
    };
    // The wide value 2^32 + 5 is 4294967301; its low 32 bits are 5. The smallest int is written as
    // a subtraction because 2147483648 does not fit an int, so its negation would have a wider
    // type.
    const std::vector<Row> rows = {
        {with([](HostAnswers& a) { a.nullText = true; }),
         [](CommonFunction& c) -> json { return c.getApplicationLanguage(); }, "",
         "a null host string reads as empty"},
        {with([](HostAnswers& a) { a.text = ""; }),
         [](CommonFunction& c) -> json { return c.getFacebookID(); }, "", "an empty string"},
        {with([](HostAnswers& a) { a.text = hosttable::kChinese; }),
         [](CommonFunction& c) -> json { return c.getApplicationLanguage(); }, hosttable::kChinese,
         "the language that enables SmartMad arrives byte for byte"},
        {with([](HostAnswers& a) { a.text = "\xF0\x9F\x92\x8E\xF0\x9F\x98\x80"; }),
         [](CommonFunction& c) -> json { return c.getFacebookUserName(); },
         "\xF0\x9F\x92\x8E\xF0\x9F\x98\x80", "4-byte characters, not modified UTF-8"},
        {with([](HostAnswers& a) { a.wide = (std::int64_t{1} << 32) + 5; }),
         [](CommonFunction& c) -> json { return c.getCurrentTime(); }, 5,
         "a long keeps its low 32 bits"},
        {with([](HostAnswers& a) { a.wide = -2; }),
         [](CommonFunction& c) -> json { return c.getCurrentTime(); }, -2, "a negative long"},
        {with([](HostAnswers& a) { a.boolean = false; }),
         [](CommonFunction& c) -> json { return c.checkNetworkConnection(); }, false,
         "false stays false"},
        {with([](HostAnswers& a) { a.integer = -2147483647 - 1; }),
         [](CommonFunction& c) -> json { return c.findFacebookFriendID("x"); }, -2147483647 - 1,
         "the smallest int"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        configure(row.answers);
        EXPECT_EQ(row.call(bridge()), row.expected);
    }
}

TEST_F(HostBridgeJvmTest, TenThousandCallsLeaveNoLocalReferenceBehind) {
    // Inside a frame of 16: a single reference left per call would exceed it
    // long before the end, and -Xcheck:jni reports that.
    JNIEnv* env = mainEnv();
    ASSERT_EQ(env->PushLocalFrame(16), JNI_OK);
    // Each round makes two calls, 10000 in all: the first gets a string back and the second passes
    // five, so references created in either direction would pile up in the frame.
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(bridge().getFacebookFriendID(i), "answer");
        bridge().showDialogAds("a", "b", hosttable::kChinese.c_str(), "d", "e");
    }
    env->PopLocalFrame(nullptr);
    EXPECT_EQ(callCount(), 10000);
}

TEST_F(HostBridgeJvmTest, ShortLivedThreadsAreAttachedForTheCallAndDetachedAfter) {
    // The attached threads are named after the application, as it is launched.
    engine::Application::setName(AppSettings::kApplicationName);
    JNIEnv* env = mainEnv();
    ASSERT_EQ(liveThreadsNamed(env, kAttachedThreadName), 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([this] {
            JNIEnv* own = nullptr;
            // A new native thread is unknown to the JVM until the bridge attaches it for the first
            // call.
            EXPECT_EQ(g_vm->GetEnv(reinterpret_cast<void**>(&own), JNI_VERSION_1_6), JNI_EDETACHED);
            EXPECT_EQ(bridge().getApplicationLanguage(), "answer");
            // The attachment outlasts the call and ends with the thread, so the thread still has
            // an environment here. The assertion leaves only the lambda, not the test.
            ASSERT_EQ(g_vm->GetEnv(reinterpret_cast<void**>(&own), JNI_VERSION_1_6), JNI_OK);
            // At least one, not exactly one, because any number of the other threads may be alive
            // at this moment.
            EXPECT_GE(liveThreadsNamed(own, kAttachedThreadName), 1);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Counted after all joins, when each thread has ended and so must have been detached.
    EXPECT_EQ(liveThreadsNamed(env, kAttachedThreadName), 0);
    // The threads call in no fixed order, so only the number of records is compared.
    EXPECT_EQ(countLines(takeCalls()), 8u);
}

// Looked up once, as the library does at load: the same calls and answers,
// from a thread the bridge attaches itself too, and what the host lacks is
// not found without being looked up again.
TEST_F(HostBridgeJvmTest, CachedLookUpsAnswerAsFreshOnesFromAnyThread) {
    std::vector<engine::JniHostAccess::Method> methods;
    for (const CommonFunction::HostMethod& method : CommonFunction::hostMethods())
        methods.push_back({kHostClass, method.name, method.signature});
    methods.push_back({kHostClass, "noSuchMethod", "()V"});
    methods.push_back({"com/korvanite/gameengine/Nothing", "initWebView", "()V"});
    m_access.cacheMethods(mainEnv(), methods);
    // The two entries that cannot be found are counted as well, which shows that a failed look-up
    // is remembered like a successful one.
    EXPECT_EQ(m_access.cachedMethodCount(), methods.size());
    // A failed look-up raises a Java error such as NoSuchMethodError. It must be cleared while the
    // cache is filled, or it would stay pending on this thread.
    EXPECT_FALSE(mainEnv()->ExceptionCheck());

    HostAnswers answers;
    answers.text = hosttable::kChinese;
    configure(answers);
    std::vector<json> results;
    // The worker alone fills results, and the main thread reads them only after the join, so no
    // lock is needed.
    std::thread([&] {
        for (const auto& op : hosttable::operations())
            results.push_back(op.invoke(bridge()));
    }).join();
    std::string expectedCalls;
    std::size_t i = 0;
    for (const auto& op : hosttable::operations()) {
        SCOPED_TRACE(op.method);
        // One thread makes the calls one after another, so unlike in the test with eight threads
        // the order of the records is known and the full text can be compared.
        expectedCalls += (expectedCalls.empty() ? "" : "\n") + recordOf(op);
        EXPECT_EQ(results.at(i++), answerFor(op.signature, answers));
    }
    EXPECT_EQ(takeCalls(), expectedCalls);

    const std::size_t logged = log().size();
    EXPECT_FALSE(engine::HostAccess::call(kHostClass, "noSuchMethod", "()V", {}).found);
    EXPECT_FALSE(
        engine::HostAccess::call("com/korvanite/gameengine/Nothing", "initWebView", "()V", {})
            .found);
    // A miss answered from the cache still logs one line per call, as an uncached miss does.
    EXPECT_EQ(log().size(), logged + 2);
    EXPECT_FALSE(mainEnv()->ExceptionCheck());

    // With the cache emptied, the next call has to resolve its method again and still give the
    // configured answer.
    m_access.clearCache(mainEnv());
    EXPECT_EQ(m_access.cachedMethodCount(), 0u);
    EXPECT_EQ(bridge().getApplicationLanguage(), hosttable::kChinese) << "looked up afresh";
}

TEST_F(HostBridgeJvmTest, AThreadAttachedByItsOwnerStaysAttached) {
    std::thread([this] {
        JNIEnv* own = nullptr;
        ASSERT_EQ(g_vm->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr), JNI_OK);
        bridge().initWebView();
        // The bridge may detach only threads that it attached itself. Detaching this one would
        // leave its owner with an invalid JNIEnv.
        EXPECT_EQ(g_vm->GetEnv(reinterpret_cast<void**>(&own), JNI_VERSION_1_6), JNI_OK);
        // The owner attached the thread and so has to detach it before the thread ends.
        g_vm->DetachCurrentThread();
    }).join();
    EXPECT_EQ(takeCalls(), "initWebView");
}

TEST_F(HostBridgeJvmTest, AThrowingHostMethodGivesTheNeutralResultAndIsCleared) {
    struct Row {
        const char* method;
        std::function<json(CommonFunction&)> call;
        json neutral;
    };
    // One row per kind of result: a string falls back to empty, a boolean to false, int and long
    // to 0, and a void call has nothing to return.
    const std::vector<Row> rows = {
        {"getApplicationLanguage",
         [](CommonFunction& c) -> json { return c.getApplicationLanguage(); }, ""},
        {"isWebViewVisible", [](CommonFunction& c) -> json { return c.isWebViewVisible(); }, false},
        {"getFacebookFriendCount",
         [](CommonFunction& c) -> json { return c.getFacebookFriendCount(); }, 0},
        {"getCurrentTime", [](CommonFunction& c) -> json { return c.getCurrentTime(); }, 0},
        {"OpenURL",
         [](CommonFunction& c) -> json {
             c.OpenURL("http://x/", false);
             return nullptr;
         },
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        HostAnswers answers;
        answers.throwIn = row.method;
        configure(answers);
        const std::size_t logged = log().size();
        EXPECT_EQ(row.call(bridge()), row.neutral);
        EXPECT_FALSE(mainEnv()->ExceptionCheck());
        const auto lines = log();
        // One line per failure, and it must carry the exception's class and message. The size is
        // asserted because back() is read next.
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_NE(lines.back().find("java.lang.IllegalStateException: host failure in"),
                  std::string::npos)
            << lines.back();
        // The next call works as usual.
        configure(HostAnswers{});
        EXPECT_EQ(bridge().getModelName(), "answer");
    }
}

TEST_F(HostBridgeJvmTest, AWrongSignatureOrClassIsNotFound) {
    const hosttable::MissingCall rows[] = {
        {kHostClass, "getApplicationLanguage", "()I", "result type differs"},
        {kHostClass, "OpenURL", "(Ljava/lang/String;I)V", "parameter type differs"},
        {kHostClass, "noSuchMethod", "()V", "no such method"},
        {"com/korvanite/gameengine/Nothing", "initWebView", "()V", "no such class"},
    };
    for (const hosttable::MissingCall& row : rows) {
        SCOPED_TRACE(row.reason);
        const std::size_t logged = log().size();
        const auto result =
            engine::HostAccess::call(row.cls, row.method, row.signature,
                                     row.signature[1] == 'L' ? std::vector<engine::HostArg>{"x", 1}
                                                             : std::vector<engine::HostArg>{});
        EXPECT_FALSE(result.found);
        EXPECT_EQ(result.integer, 0);
        EXPECT_FALSE(mainEnv()->ExceptionCheck());
        EXPECT_EQ(log().size(), logged + 1);
    }
    // None of the four attempts may have reached a host method.
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(HostBridgeMissingTest, EveryOperationGivesItsNeutralResult) {
    testsupport::TraceRecorder recorder;
    for (const auto& op : hosttable::operations()) {
        SCOPED_TRACE(op.method);
        recorder.clear();
        const std::size_t logged = log().size();
        // The bare host has the class but none of its methods, so each operation fails at the
        // method look-up and the bridge has to supply the result by its type.
        EXPECT_EQ(op.invoke(bridge()), hosttable::neutralResult(op.signature));
        const std::vector<json> trace = recorder.all();
        EXPECT_FALSE(mainEnv()->ExceptionCheck());
        EXPECT_EQ(log().size(), logged + 1);
        // Asserted because back() on an empty vector is undefined.
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back()["event"], "host");
        EXPECT_EQ(trace.back()["method"], op.method);
        EXPECT_EQ(trace.back()["found"], false);
    }
}

bool startJvm(const std::string& classpath) {
    std::string classpathOption = "-Djava.class.path=" + classpath;
    // The options hold plain pointers, so classpathOption must stay alive until JNI_CreateJavaVM
    // returns.
    JavaVMOption options[3] = {};
    options[0].optionString = const_cast<char*>("-Xcheck:jni");
    options[1].optionString = classpathOption.data();
    // Not a command-line flag but a name the JNI specification reserves: extraInfo carries the
    // function through which the JVM prints its messages.
    options[2].optionString = const_cast<char*>("vfprintf");
    options[2].extraInfo = reinterpret_cast<void*>(&collectJvmOutput);
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_6;
    args.nOptions = 3;
    args.options = options;
    // An option the JVM does not know makes the start fail, so the tests cannot run unnoticed
    // without -Xcheck:jni.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    // The calling thread becomes the JVM's main thread and is attached. Its environment is dropped
    // here, since mainEnv() can ask for it again.
    return JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&env), &args) == JNI_OK;
}

} // namespace

int main(int argc, char** argv) {
    // Removes GoogleTest's own flags from argv, so the loop below sees only what is left.
    testing::InitGoogleTest(&argc, argv);
    std::string classpath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // rfind from position 0 tests for a prefix. 17 and 7 are the lengths of the two prefixes
        // and must change with them. If an option is repeated, the last one wins; unknown
        // arguments are ignored.
        if (arg.rfind("--host-classpath=", 0) == 0)
            classpath = arg.substr(17);
        else if (arg.rfind("--host=", 0) == 0)
            g_mode = arg.substr(7);
    }
    // A missing or misspelt mode has to stop here: with a g_mode that no fixture names, each test
    // would be skipped and the run would look successful.
    if (classpath.empty() || (g_mode != "recording" && g_mode != "bare")) {
        std::fprintf(stderr, "usage: %s --host=recording|bare --host-classpath=DIR\n", argv[0]);
        return 2;
    }
    if (!startJvm(classpath)) {
        std::fprintf(stderr, "the Java VM did not start\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
