// Reports sent over real connections to servers of the test's own on 127.0.0.1 (Python's
// standard library, ephemeral ports, each told its steps up front and ending by itself):
// what the request carries, a redirect to another host that must never see the key, and
// a server whose certificate nobody vouches for. Nothing else is contacted.
#include "TestHome.h"
#include "harness/MessageLoop.h"
#include "platform/Folders.h"
#include "platform/ScopedEnv.h"
#include "processor/Log.h"
#include "support/Report.h"
#include "support/ReportCard.h"
#include "support/WebRequest.h"
#include "support/Workers.h"

#include <gtest/gtest.h>

namespace
{
    constexpr const char* testKey = "ffeeddccbbaa99887766554433221100";
    // Upper bound in milliseconds for a server or openssl process to end, for the workers to
    // finish in TearDown, and for the connection to /end.
    constexpr int waitMs = 30000;

    // Modes: answer (one request, answered 200 with a JSON body), redirect LOCATION (one
    // request, answered 302), record (counts connections until a GET of /end, then
    // reports them), tls CERT KEY (one connection over TLS). Each request is printed as
    // one JSON line after it has been answered.
    const char* const serverScript = R"PY(
import http.server, json, socketserver, ssl, sys

mode = sys.argv[1]
connections = 0

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, body):
        print(json.dumps({"method": self.command, "path": self.path,
                          "headers": {k: v for k, v in self.headers.items()},
                          "body": body}), flush=True)

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n).decode("utf-8") if n else ""

    def answer(self, status, text, extra=None):
        data = text.encode("utf-8")
        self.send_response(status)
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.body()
        if mode == "redirect":
            self.answer(302, "", {"Location": sys.argv[2]})
        else:
            self.answer(200, json.dumps({"ok": True, "id": 77}))
        self.record(body)

    def do_GET(self):
        if mode == "record" and self.path == "/end":
            self.answer(200, "{}")
            print(json.dumps({"connections": connections}), flush=True)
            self.server.done = True
            return
        self.answer(404, "{}")
        self.record("")

class Server(socketserver.TCPServer):
    done = False
    def process_request(self, request, client_address):
        global connections
        connections += 1
        super().process_request(request, client_address)

server = Server(("127.0.0.1", 0), Handler)
if mode == "tls":
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("ready", server.server_address[1], flush=True)

if mode == "record":
    while not server.done:
        server.handle_request()
else:
    server.handle_request()
server.server_close()
)PY";

    // Tries two fixed paths first. The bare name is the last resort and leaves the lookup to the
    // search path when the process starts.
    juce::String python()
    {
        for (const auto* p : { "/usr/bin/python3", "/usr/local/bin/python3" })
            if (juce::File (p).existsAsFile())
                return p;
        return "python3";
    }

    // One server process: started with its steps, its port read from its "ready" line,
    // its later lines read once it has ended by itself.
    class Server
    {
    public:
        // Both inserts go to the front, so the interpreter, inserted last, ends up before the
        // script: { "tls", cert, key } becomes python, script, tls, cert, key. If the process
        // doesn't start or prints no ready line, port stays 0, which is why each test asserts a
        // port above 0 before it sends anything.
        Server (const juce::File& script, juce::StringArray arguments)
        {
            arguments.insert (0, script.getFullPathName());
            arguments.insert (0, python());
            if (! process.start (arguments, juce::ChildProcess::wantStdOut))
                return;
            // Blocks until the script has printed its first line. The script prints it after its
            // socket is bound and listening, so a request sent right after the constructor is
            // queued even if the script hasn't reached handle_request() yet.
            const auto ready = readLine();
            if (ready.startsWith ("ready "))
                port = ready.fromFirstOccurrenceOf (" ", false, false).trim().getIntValue();
        }

        // Matters when a failed ASSERT leaves a test before finish(): the script would otherwise
        // go on waiting for a request that never comes.
        ~Server()
        {
            if (process.isRunning())
                process.kill();
        }

        // The lines printed after the ready line; waits for the server to end by itself.
        juce::StringArray finish()
        {
            // The output is drained before the wait, because a child that fills its pipe blocks in
            // print and can't end. One recorded line holds a whole report with its log, so it can
            // be long.
            const auto rest = process.readAllProcessOutput();
            EXPECT_TRUE (process.waitForProcessToFinish (waitMs));
            // Without the trim, the last newline would add an empty line and a single request
            // would count as two. A server that printed nothing gives an empty array, which the
            // certificate test relies on.
            return juce::StringArray::fromLines (rest.trim());
        }

        juce::String base() const { return "http://127.0.0.1:" + juce::String (port); }

        int port = 0;

    private:
        // Reads one byte at a time so that nothing after the newline is consumed; the request
        // lines stay in the pipe for finish(). It also stops when the output ends, so a script
        // that dies early gives a short or empty line and no port.
        juce::String readLine()
        {
            juce::String line;
            char c = 0;
            while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
                line += c;
            return line;
        }

        juce::ChildProcess process;
    };

    class ReportLoopback : public testing::Test
    {
    protected:
        void SetUp() override
        {
            dir = TestHome::folder().getChildFile ("loopback").getNonexistentSibling();
            // Creates the parent folder too, which the script written below needs.
            ASSERT_TRUE (dir.getChildFile ("Desktop").createDirectory());
            Folders::redirectForTests (Folders::Kind::desktop, dir.getChildFile ("Desktop"));
            Log::fileForTests = dir.getChildFile ("logs/QUILLMOX.log");
            script = dir.getChildFile ("server.py");
            ASSERT_TRUE (script.replaceWithText (serverScript));
            ReportCard::keyForTests = testKey;
        }

        void TearDown() override
        {
            // The waiting comes first: a job or message still pending must run while the key,
            // endpoint and folders are those of the test, and before its directory is deleted. The
            // overrides are static, so any left set would carry over into later tests in the same
            // process.
            EXPECT_TRUE (Workers::waitForAll (waitMs));
            MessageLoop::runPending();
            ReportCard::keyForTests = {};
            ReportCard::endpointForTests = {};
            Folders::redirectForTests (Folders::Kind::desktop, {});
            Log::fileForTests = juce::File();
            dir.deleteRecursively();
        }

        // Sends a report through a card and returns the card's result.
        ReportCard::SendResult send (const juce::String& address)
        {
            ReportCard::endpointForTests = address;
            return ReportCard::deliver (Report::build ("QUILLMOX", "VST3", "It froze."), "QUILLMOX");
        }

        // dir is unique to each test and holds all that SetUp redirects or writes; script is the
        // Python source in it that each Server runs.
        juce::File dir, script;
        // Nothing between the test and 127.0.0.1.
        ScopedEnv noProxy { "no_proxy", std::string ("*") }, noHttpProxy { "http_proxy", std::nullopt },
                  noHttpsProxy { "https_proxy", std::nullopt }, noAllProxy { "all_proxy", std::nullopt };
    };
}

TEST_F (ReportLoopback, ThePostCarriesThePathHeadersKeyAndDocument)
{
    Server store (script, { "answer" });
    ASSERT_GT (store.port, 0);

    const auto json = Report::build ("QUILLMOX", "VST3", "It froze.");
    ReportCard::endpointForTests = store.base() + ReportCard::endpointPath;
    const auto result = ReportCard::deliver (json, "QUILLMOX");
    // The script prints a request only after answering it, so the line is certain to be there only
    // once the process has ended, not as soon as deliver() returns.
    const auto lines = store.finish();

    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.httpStatus, 200);
    // The server sends the id as a JSON number, 77; the result holds it as text.
    EXPECT_EQ (result.id, "77");
    EXPECT_TRUE (result.savedFile.isEmpty());

    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    const auto seen = juce::JSON::parse (lines[0]);
    EXPECT_EQ (seen["method"].toString(), "POST");
    EXPECT_EQ (seen["path"].toString(), "/wp-json/pelderwin/v1/plugin-report");
    // The script copies the headers into a plain dictionary under the names as received, so these
    // lookups also pin the letter case of the names.
    EXPECT_EQ (seen["headers"]["Content-Type"].toString(), "application/json");
    // Written as EXPECT_TRUE on a comparison, so a mismatch prints the expression and the note but
    // neither key.
    EXPECT_TRUE (seen["headers"]["X-Pelderwin-Key"].toString() == testKey) << "the key, as given";
    // The body is compared by its size and members rather than printed: it holds the log.
    const auto body = seen["body"].toString();
    EXPECT_TRUE (body == json) << "the document unchanged (" << body.length() << " vs " << json.length() << " characters)";
    EXPECT_EQ (juce::JSON::parse (body)["message"].toString(), "It froze.");
}

TEST_F (ReportLoopback, ARedirectToAnotherHostIsNotFollowedAndThatHostNeverSeesTheKey)
{
    // Stays up through both rounds below. It counts a connection when it is accepted, before any
    // HTTP is read, so even a TLS attempt from the https round against this plain server would
    // count.
    Server other (script, { "record" });
    ASSERT_GT (other.port, 0);

    for (const auto* scheme : { "https", "http" })
    {
        SCOPED_TRACE (scheme);
        // The address and path are the same as the store's; only the port makes this another host,
        // and in the https round the scheme differs as well.
        const auto target = juce::String (scheme) + "://127.0.0.1:" + juce::String (other.port) + ReportCard::endpointPath;
        Server store (script, { "redirect", target });
        ASSERT_GT (store.port, 0);

        const auto result = send (store.base() + ReportCard::endpointPath);
        EXPECT_EQ (store.finish().size(), 1) << "one request at the store";
        EXPECT_FALSE (result.ok);
        // The redirect itself is the final answer: its status is reported as a failure and the
        // report is kept in a file.
        EXPECT_EQ (result.httpStatus, 302);
        EXPECT_EQ (result.error, "the store answered 302");
        EXPECT_TRUE (juce::File (result.savedFile).existsAsFile());
    }

    // Then the other host tells what reached it: only this last call.
    int status = 0;
    // GET /end makes the record loop stop and print its count. This request is itself a
    // connection, so the expected count is 1; had one of the two redirects been followed it would
    // be 2, with both 3.
    auto end = juce::URL (other.base() + "/end").createInputStream (
        juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withConnectionTimeoutMs (waitMs).withStatusCode (&status));
    ASSERT_NE (end, nullptr);
    end->readEntireStreamAsString();
    EXPECT_EQ (status, 200);
    const auto lines = other.finish();
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_EQ ((int) juce::JSON::parse (lines[0])["connections"], 1);
}

TEST_F (ReportLoopback, AServerWithAnUntrustedCertificateGetsNothing)
{
    const juce::File openssl ("/usr/bin/openssl");
    if (! openssl.existsAsFile())
        GTEST_SKIP() << "no openssl to make a certificate with";

    const auto cert = dir.getChildFile ("cert.pem"), key = dir.getChildFile ("key.pem");
    juce::ChildProcess make;
    ASSERT_TRUE (make.start ({ openssl.getFullPathName(), "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                               "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                               "-keyout", key.getFullPathName(), "-out", cert.getFullPathName() },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    make.readAllProcessOutput();
    ASSERT_TRUE (make.waitForProcessToFinish (waitMs));
    ASSERT_TRUE (cert.existsAsFile() && key.existsAsFile());

    Server store (script, { "tls", cert.getFullPathName(), key.getFullPathName() });
    ASSERT_GT (store.port, 0);
    const auto result = send ("https://127.0.0.1:" + juce::String (store.port) + ReportCard::endpointPath);
    // The handshake happens while the server accepts the connection. When the client breaks it
    // off, handle_request() returns without calling the handler, so the script ends with nothing
    // printed after its ready line.
    EXPECT_TRUE (store.finish().isEmpty()) << "no request got through";
    EXPECT_FALSE (result.ok);
    // 0 means that no HTTP answer arrived at all, unlike the 302 of a refused redirect.
    EXPECT_EQ (result.httpStatus, 0);
    EXPECT_EQ (result.error, "no connection to the Pelderwin store");
    EXPECT_TRUE (juce::File (result.savedFile).existsAsFile());
}

TEST (WebRequest, RedirectsAreFollowedOnlyToHttpsOnTheSameHostAndPort)
{
    struct Case { const char* from; const char* location; const char* expected; };
    const Case cases[] = {
        { "https://store.example.com/a", "https://store.example.com/b", "https://store.example.com/b" },
        { "https://store.example.com/a", "https://STORE.example.com:443/b", "https://STORE.example.com:443/b" },
        { "https://store.example.com/a", "/b?x=1", "https://store.example.com/b?x=1" },
        { "https://store.example.com/a", "http://store.example.com/b", "" },
        { "https://store.example.com/a", "https://other.example.com/b", "" },
        { "https://store.example.com/a", "https://store.example.com:8443/b", "" },
        { "https://store.example.com/a", "https://user@store.example.com/b", "" },
        { "https://store.example.com/a", "//other.example.com/b", "" },
        { "https://store.example.com/a", "https://store.example.com/b c", "" },
        { "https://store.example.com/a", "https://store.example.com/b\x01", "" },
        { "https://store.example.com/a", "ftp://store.example.com/b", "" },
        { "https://store.example.com/a", "", "" },
        { "http://127.0.0.1:4000/a", "/b", "" },
        { "http://127.0.0.1:4000/a", "https://127.0.0.1:4001/b", "" },
        { "http://127.0.0.1:4000/a", "https://127.0.0.1:4000/b", "https://127.0.0.1:4000/b" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (WebRequest::redirectTarget (k.from, k.location), k.expected) << k.from << " -> " << k.location;
}

TEST (WebRequest, RepliesAreCutAtTheirLimit)
{
    // Replaces the network with a reply 1000 characters over the limit. Each "x" is one byte in
    // UTF-8, so the length in characters compared below equals the size in bytes.
    WebRequest::transportForTests = [] (const WebRequest::Request&)
    {
        return WebRequest::Reply { 200, juce::String::repeatedString ("x", WebRequest::maxBodyBytes + 1000) };
    };
    const auto reply = WebRequest::fetch ({});
    // Reset before the checks, since the transport is static and later tests would otherwise get
    // this canned reply.
    WebRequest::transportForTests = nullptr;
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.body.length(), WebRequest::maxBodyBytes);
}
