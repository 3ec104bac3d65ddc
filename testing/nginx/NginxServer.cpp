/*
 * Runs a private nginx for a test and reads back what clients asked of it. Construction prepares a
 * temporary folder, then tries ports until one process comes up; only that process is kept, so
 * holding one is what counts as running. The folder is also the channel back from nginx: start-up
 * is judged from the pid file and error log, and requests are parsed from the access log.
 * Destruction stops the process before deleting the folder.
 */
#include "testing/nginx/NginxServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/fswatch/FolderWatch.h"

namespace lumavo::doubles {
namespace {

constexpr int kPortAttempts = 5;
constexpr char kNginxProgram[] = "/usr/sbin/nginx";
constexpr char kOpensslProgram[] = "/usr/bin/openssl";

// A port that was free a moment ago (nginx cannot take a bound socket from us).
uint16_t PickFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    // Port 0 in the zeroed address makes the kernel choose a port, and getsockname tells which. If
    // either call fails the result stays 0, which costs the constructor one attempt.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Gives an empty string for a file that cannot be opened. The start-up wait and Requests() rely on
// this, as nginx may not have created its files yet.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Unescape(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // The second hex digit sits at i + 3, so a cut-off escape is copied as it stands. In
        // a\x22b the digits 22 give 34, a quote character; adding 3 here plus the loop's own step
        // passes all four characters.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            plain += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// One log line: "request" "range" "agent" "referer" status
bool ParseLogLine(const std::string& line, NginxServer::Request& request) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 4) {
        // nginx writes a quote inside a value as \x22, so the next plain quote ends the field.
        // Unescaping has to wait until the field is cut out.
        const size_t open = line.find('"', at);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return false;
        fields.push_back(Unescape(line.substr(open + 1, close - open - 1)));
        at = close + 1;
    }
    request.line = fields[0];
    request.range = fields[1] == "-" ? "" : fields[1];
    request.userAgent = fields[2] == "-" ? "" : fields[2];
    request.referer = fields[3] == "-" ? "" : fields[3];
    // Here at is just behind the fourth field's closing quote; atoi skips the blank, so a rest of
    // " 206" gives 206.
    request.status = std::atoi(line.c_str() + at);
    return true;
}

}  // namespace

NginxServer::NginxServer(std::string root, Scheme scheme) : m_root(std::move(root)), m_scheme(scheme) {
    const char* base = std::getenv("LUMAVO_TEST_TMP");
    const std::string parent = base != nullptr && *base != '\0' ? base : "/tmp";
    std::filesystem::create_directories(parent);
    std::string pattern = parent + "/nginxXXXXXX";
    // mkdtemp writes the chosen name into pattern itself. On failure m_folder stays empty, which
    // tells the destructor there is nothing to remove.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_folder = pattern;
    if (m_scheme == Scheme::Https && !MakeCertificate()) return;
    for (int attempt = 0; attempt < kPortAttempts && !m_process; ++attempt) {
        const uint16_t port = PickFreePort();
        if (port != 0 && Start(port)) m_port = port;
    }
}

NginxServer::~NginxServer() {
    if (m_process) m_process->Terminate(std::chrono::seconds(5));
    m_process.reset();
    if (!m_folder.empty()) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool NginxServer::MakeCertificate() const {
    ChildProcess openssl({kOpensslProgram, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                          "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                          m_folder + "/key.pem", "-out", m_folder + "/cert.pem"},
                         true);
    return openssl.Running() && openssl.Wait(std::chrono::seconds(20)) == 0;
}

std::string NginxServer::CertificateFile() const {
    return m_scheme == Scheme::Https ? m_folder + "/cert.pem" : std::string();
}

bool NginxServer::Start(uint16_t port) {
    const std::string& f = m_folder;
    // Files left by a failed attempt would make the wait below judge this attempt by the previous
    // one. On the first attempt neither exists, which remove accepts.
    std::filesystem::remove(f + "/nginx.pid");
    std::filesystem::remove(f + "/error.log");
    std::ofstream config(f + "/nginx.conf", std::ios::trunc);
    config << "worker_processes 1;\n"
           << "pid " << f << "/nginx.pid;\n"
           << "events { worker_connections 128; }\n"
           << "http {\n"
           << "  log_format lumavo '\"$request\" \"$http_range\" \"$http_user_agent\" \"$http_referer\" $status';\n"
           << "  access_log " << f << "/access.log lumavo;\n"
           << "  client_body_temp_path " << f << "/body;\n"
           << "  proxy_temp_path " << f << "/proxy;\n"
           << "  fastcgi_temp_path " << f << "/fastcgi;\n"
           << "  uwsgi_temp_path " << f << "/uwsgi;\n"
           << "  scgi_temp_path " << f << "/scgi;\n"
           << "  default_type application/octet-stream;\n"
           << "  sendfile on;\n"
           << "  server {\n"
           << "    listen 127.0.0.1:" << port << (m_scheme == Scheme::Https ? " ssl" : "") << ";\n";
    if (m_scheme == Scheme::Https) {
        config << "    ssl_certificate " << f << "/cert.pem;\n"
               << "    ssl_certificate_key " << f << "/key.pem;\n";
    }
    config
           << "    root " << m_root << ";\n"
           << "    location / { }\n"
           << "  }\n"
           << "}\n";
    // Closing flushes the stream, so the configuration is written out before nginx is started to
    // read it.
    config.close();
    auto process = std::make_unique<ChildProcess>(std::vector<std::string>{
        kNginxProgram, "-p", f + "/", "-c", f + "/nginx.conf", "-e", f + "/error.log", "-g",
        "daemon off; master_process off;"});
    if (!process->Running()) return false;
    bool failed = false;
    // A pid file with content means nginx is up; an [emerg] entry, such as a failed bind, ends the
    // wait early instead of using up the ten seconds. An empty pid file does not count, since it
    // may exist before the number is written.
    const bool ready = WaitInFolder(f, std::chrono::seconds(10), [&] {
        failed = ReadWhole(f + "/error.log").find("[emerg]") != std::string::npos;
        return failed || !ReadWhole(f + "/nginx.pid").empty();
    });
    if (!ready || failed) {
        process->Terminate(std::chrono::seconds(2));
        return false;
    }
    m_process = std::move(process);
    return true;
}

std::string NginxServer::Url(const std::string& path) const {
    return std::string(m_scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" +
           std::to_string(m_port) + "/" + path;
}

std::vector<NginxServer::Request> NginxServer::Requests() const {
    std::vector<Request> requests;
    std::istringstream log(ReadWhole(m_folder + "/access.log"));
    for (std::string line; std::getline(log, line);) {
        Request request;
        if (ParseLogLine(line, request)) requests.push_back(request);
    }
    return requests;
}

bool NginxServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    return WaitInFolder(m_folder, timeout, [&] { return Requests().size() >= count; });
}

}  // namespace lumavo::doubles
