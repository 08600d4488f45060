/*
 * Runs the template designer, a small web server whose page edits one template, from its arguments
 * to its teardown. RunDesignCommand reads all input before it binds an address, so a bad file ends
 * as a usage error, then gives the data to a DesignSession and puts a DesignServer in front of it.
 * A request passes Guard, which checks the Host header and then the credentials, before a route
 * hands its body to the session. The token or one-time code of the address is traded for a cookie
 * that later requests carry. Signals are blocked before the server binds, so that a single thread
 * can stop it and the working directory is removed on the way out.
 */
#include "design/DesignCommand.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

#include <httplib.h>

#include "cli/CommandLine.h"
#include "design/DesignAssets.h"
#include "design/DesignFront.h"
#include "design/DesignLeftovers.h"
#include "design/DesignSession.h"
#include "documents/DocumentFindings.h"
#include "documents/HostDocument.h"
#include "Viewer.h"
#include "platform/TcpAddress.h"
#include "invoiceprint/InvoicePrintRules.h"

// POSIX leaves this declaration to the program. It is passed on when xdg-open is spawned, so the
// browser starts in the caller's environment.
extern char **environ;

namespace invoiceprint {
namespace {

// "HOST:PORT", "[V6]:PORT".
bool ParseListen(const std::string &text, DesignOptions *options, std::string *error) {
    HostPortText parts;
    if (!SplitHostAndPort(text, &parts) || !parts.hasPort) {
        *error = !text.empty() && text[0] == '[' ? "--listen wants HOST:PORT or [IPV6]:PORT, not \"" + text + "\""
                                                 : "--listen wants HOST:PORT, not \"" + text + "\"";
        return false;
    }
    const std::string &host = parts.host;
    const std::string &port = parts.port;
    // An in6_addr has 16 bytes, room for the 4 of an IPv4 address as well. Only the result of
    // inet_pton counts; the address itself is not used.
    in6_addr ignored;
    const bool numeric = inet_pton(AF_INET, host.c_str(), &ignored) == 1 || inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
    // Other names are refused rather than looked up, because IsLoopbackHost judges from the text
    // alone whether other machines can reach the address.
    if (!numeric && host != "localhost") {
        *error = "--listen wants a numeric address or localhost, not \"" + host + "\"";
        return false;
    }
    uint16_t number = 0;
    // Port 0 is allowed and lets the system choose a free port; Bind then reads the real number
    // back from front_.
    if (!ParsePortNumber(port, true, &number)) {
        *error = "--listen wants a port from 0 to 65535, not \"" + port + "\"";
        return false;
    }
    // Written only after every check has passed, so a refused value leaves the options as they
    // were.
    options->listenPort = number;
    options->listenHost = host;
    return true;
}

// A wildcard address accepts connections on all interfaces but names none of them, so Origin puts
// a loopback address in its place and HostAllowed can compare only the port.
bool IsWildcardHost(const std::string &host) { return host == "0.0.0.0" || host == "::"; }

// Host as it stands in a URL.
std::string UrlHost(const std::string &host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

bool ReadFileBytes(const std::string &path, std::string *bytes, std::string *error) {
    std::error_code code;
    // Tested before opening: a directory is no text, and reading a pipe or a device could wait or
    // run without end.
    if (!std::filesystem::is_regular_file(path, code)) {
        *error = "cannot read " + path + ": " + (code ? code.message() : "not a regular file");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    // For an empty file this sets the fail bit of data, not of in, so the test below passes and
    // the result is an empty string.
    data << in.rdbuf();
    if (!in || in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    *bytes = data.str();
    return true;
}

// Gives 16 random bytes as 32 hex digits, the byte 0x3f as "3f". Hex digits need no escaping in an
// address, a cookie or a page, and all three carry such values here.
std::string RandomToken() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        // A signal can interrupt the call, and the kernel may return fewer bytes than asked for,
        // so the loop goes on until the array is full.
        if (n < 0 && errno == EINTR) continue;
        // Throws rather than return a token made partly of unset bytes.
        if (n <= 0) throw std::runtime_error("no random bytes for the token");
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

// Compares without stopping at the first difference, so the time taken tells nothing of the token.
bool SameToken(const std::string &given, const std::string &token) {
    // The length is no secret, since RandomToken gives 32 digits each time; only the content needs
    // the even-paced comparison.
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

// A private working directory, removed with everything in it when the designer ends.
class WorkDirectory {
public:
    // mkdtemp replaces the six X in name's own buffer and creates the directory for this user
    // alone. On failure path_ stays empty, which the caller has to test.
    explicit WorkDirectory(const std::string &tempDir) {
        std::string name = tempDir + "/" + DesignWorkPrefix() + "XXXXXX";
        std::error_code code;
        if (!code && ::mkdtemp(name.data()) != nullptr) path_ = name;
    }
    // Uses the form of remove_all that reports through an error code, because an exception must
    // not leave a destructor.
    ~WorkDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the directory while the other object still uses it.
    WorkDirectory(const WorkDirectory &) = delete;
    WorkDirectory &operator=(const WorkDirectory &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// A failure here is only reported: the designer's address is already on the terminal, and the
// server runs either way.
void OpenInBrowser(const std::string &file, std::ostream &err) {
    const std::string url = "file://" + file;
    const char *argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t child;
    // posix_spawnp searches PATH and returns the error number itself, so any value but 0 means
    // that no child was started.
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
        err << "invoice-print design: cannot run xdg-open; open the address by hand\n";
        return;
    }
    // xdg-open hands the address to the browser and returns; reap it so no zombie stays.
    std::thread([child] {
        int status;
        ::waitpid(child, &status, 0);
    }).detach();
}

void SendJson(httplib::Response &res, const DesignReply &reply) {
    res.status = reply.status;
    // A template's bytes that are no GBK reach the page as escapes, never as a failed answer.
    res.set_content(reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

// Gives refusals one form, a JSON object with a single "reason", whether Guard, a route or the
// error handler sends them.
void SendReason(httplib::Response &res, int status, const std::string &reason) {
    SendJson(res, {status, {{"reason", reason}}});
}

// The Cookie header's value for name, or empty.
std::string CookieValue(const std::string &header, const std::string &name) {
    // Walks the pairs between semicolons. In "a=1; design-8080=ab" the second pair starts at
    // offset 5 once its blank is skipped, and gives "ab" for design-8080.
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        size_t begin = at;
        while (begin < end && header[begin] == ' ') ++begin;
        // The "=" is part of the comparison, so looking for design-80 does not match design-8080.
        // The first pair with the name wins.
        if (header.compare(begin, name.size() + 1, name + "=") == 0) {
            return header.substr(begin + name.size() + 1, end - begin - name.size() - 1);
        }
        at = end + 1;
    }
    return "";
}

// The HTTP side of the designer. Bind has to succeed before Address, NewOpenCode or Run, because
// the port, the cookie's name and the accepted hosts are not known earlier. The options and the
// session are held by reference and must outlive it.
class DesignServer {
public:
    // The cookie's secret is drawn apart from the token, so whoever sees the address cannot work
    // out the cookie from it.
    DesignServer(const DesignOptions &options, DesignSession &session, std::string token)
        : options_(options),
          session_(session),
          token_(std::move(token)),
          session_secret_(RandomToken()),
          front_(server_, FrontLimits(), [this](const std::string &head) {
              // Only an order of service: the requests that look like the person's go first.
              return head.find(session_secret_) != std::string::npos || head.find(token_) != std::string::npos;
          }) {}

    bool Bind(std::string *error) {
        // The guard and the routes are in place before the port opens, so no connection can meet a
        // server without them.
        Configure();
        std::string reason;
        if (!front_.Bind(options_.listenHost, options_.listenPort, &reason)) {
            *error = "cannot listen on " + UrlHost(options_.listenHost) + ":" + std::to_string(options_.listenPort) +
                     " (in use, or not an address of this machine: " + reason + ")";
            return false;
        }
        // Read back after binding because the requested port may have been 0; all that follows is
        // built from the real number.
        port_ = front_.port();
        cookieName_ = "design-" + std::to_string(port_);
        const std::string port = ":" + std::to_string(port_);
        allowedHosts_ = {UrlHost(options_.listenHost) + port};
        if (IsLoopbackHost(options_.listenHost)) {
            allowedHosts_.push_back("127.0.0.1" + port);
            allowedHosts_.push_back("localhost" + port);
            allowedHosts_.push_back("[::1]" + port);
        }
        return true;
    }

    // The address with the token, for the person's terminal.
    std::string Address() const { return Origin() + "/?token=" + token_; }

    // A one-time code for the address a browser is sent to; it is spent by the first request
    // that brings it, so an address left in a history or a process list opens nothing.
    std::string NewOpenCode() {
        // A new code replaces the one before, so at most one is valid at a time.
        std::lock_guard<std::mutex> lock(codeMutex_);
        openCode_ = RandomToken();
        return Origin() + "/?code=" + openCode_;
    }

    // Blocks the calling thread while the server runs, so Stop has to come from another one.
    void Run() { front_.Run(); }
    void Stop() { front_.Stop(); }

private:
    std::string Origin() const {
        const std::string host = IsWildcardHost(options_.listenHost) ? (options_.listenHost == "::" ? "::1" : "127.0.0.1")
                                                                      : options_.listenHost;
        return "http://" + UrlHost(host) + ":" + std::to_string(port_);
    }

    // The Host header names this server: a page elsewhere that got a name of its own pointed at
    // this address (DNS rebinding) sends its own name and is turned away. On a wildcard address
    // the machine's names are not known, so only the port is checked there and the token alone
    // guards it.
    bool HostAllowed(const std::string &host) const {
        if (IsWildcardHost(options_.listenHost)) {
            const std::string port = ":" + std::to_string(port_);
            // The host must be longer than the port part, so "box:8080" passes and a bare ":8080"
            // does not.
            return host.size() > port.size() && host.compare(host.size() - port.size(), port.size(), port) == 0;
        }
        for (const std::string &allowed : allowedHosts_) {
            if (host == allowed) return true;
        }
        return false;
    }

    bool SpendOpenCode(const std::string &given) {
        // Comparing and clearing happen under one lock; otherwise two requests arriving together
        // could both spend the same code.
        std::lock_guard<std::mutex> lock(codeMutex_);
        // The empty test matters once the code is spent: an empty "code" parameter would otherwise
        // equal the cleared string.
        if (openCode_.empty() || !SameToken(given, openCode_)) return false;
        openCode_.clear();
        return true;
    }

    // Handled ends the request with the answer written here, Unhandled lets it go on to the
    // routes. The headers are set first so that refusals carry them too, and the host is checked
    // before the secrets so that a request under a foreign name cannot spend the one-time code.
    httplib::Server::HandlerResponse Guard(const httplib::Request &req, httplib::Response &res) {
        // No page may frame the designer or run scripts it did not serve, nor learn its address.
        res.set_header("Cache-Control", "no-store");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'none'");
        // With two Host headers only one would be compared, and the other would pass unseen.
        if (req.get_header_value_count("Host") != 1) {
            SendReason(res, 400, req.has_header("Host") ? "the request has more than one Host header"
                                                        : "the request has no Host header");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!HostAllowed(req.get_header_value("Host"))) {
            SendReason(res, 403, "the Host header does not name this designer");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The address's token or one-time code is exchanged for a cookie that scripts cannot read
        // and other sites cannot send, and the address bar is left without it.
        if (req.method == "GET" && req.path == "/" && (req.has_param("token") || req.has_param("code"))) {
            // If both parameters are present, only the token is compared and the code stays
            // unspent. The token works any number of times while the designer runs, the code once.
            const bool known = req.has_param("token") ? SameToken(req.get_param_value("token"), token_)
                                                      : SpendOpenCode(req.get_param_value("code"));
            if (!known) {
                SendReason(res, 403, "the address's token is not the designer's, or it was used already");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.has_param("code")) RemoveOpenPage();
            // Without Max-Age or Expires the cookie ends with the browser's session, and a
            // restarted designer draws a new secret, so an old cookie is refused.
            res.set_header("Set-Cookie", cookieName_ + "=" + session_secret_ + "; Path=/; HttpOnly; SameSite=Strict");
            // A page of this address sends the browser on, not a redirect: a navigation that
            // came from a file (the --open page) is cross-site, and the browser would not send
            // a SameSite=Strict cookie on its redirect; the next one starts from this page.
            res.set_content("<!DOCTYPE html>\n<meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=/\">"
                            "<title>invoice-print design</title>\n",
                            "text/html; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The header is compared with the token and the cookie with the session secret; neither
        // value is accepted in the other's place, and one match is enough.
        const bool byHeader = req.has_header("X-Design-Token") && SameToken(req.get_header_value("X-Design-Token"), token_);
        // A missing cookie gives an empty string, which fails on its length.
        const bool byCookie = SameToken(CookieValue(req.get_header_value("Cookie"), cookieName_), session_secret_);
        if (!byHeader && !byCookie) {
            SendReason(res, 403, "the request does not carry the designer's token");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    void Configure() {
        // httplib answers a larger body with 413, which the error handler below puts into words.
        server_.set_payload_max_length(kDesignBodyLimit);
        server_.set_pre_routing_handler(
            [this](const httplib::Request &req, httplib::Response &res) { return Guard(req, res); });
        // The exception's own text is kept out of the answer; the page gets a fixed reason.
        server_.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            SendReason(res, 500, "the designer failed on this request");
        });
        server_.set_error_handler([](const httplib::Request &, httplib::Response &res) {
            // httplib calls this handler for error statuses even when an answer was already
            // written, so a body set by Guard or a route is kept with its more exact reason.
            if (!res.body.empty()) return;
            static const std::map<int, std::string> reasons = {{400, "malformed request"},
                                                               {404, "no such page"},
                                                               {413, "the request body is too large"}};
            const auto found = reasons.find(res.status);
            SendReason(res, res.status, found != reasons.end() ? found->second : "request refused");
        });

        server_.Get("/", [](const httplib::Request &, httplib::Response &res) {
            // DesignAsset returns null for a name it does not hold. The names used by these routes
            // are among those it holds, so the result is dereferenced untested; a new route needs
            // a name that exists there.
            res.set_content(*DesignAsset("index.html"), "text/html; charset=utf-8");
        });
        server_.Get("/design.js", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(*DesignAsset("design.js"), "text/javascript; charset=utf-8");
        });
        server_.Get("/design.css", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(*DesignAsset("design.css"), "text/css; charset=utf-8");
        });
        server_.Get("/scan.png", [this](const httplib::Request &, httplib::Response &res) {
            const std::string &scan = session_.ScanImage();
            // An empty image means there is no scan, which the page learns from the 404.
            if (scan.empty()) {
                SendReason(res, 404, "the designer was started without a scan");
                return;
            }
            res.set_content(scan, "image/png");
        });
        // The three POST routes pass the raw body on and send back the status and JSON the session
        // chose. No lock is taken around session_ here.
        server_.Post("/api/compose", [this](const httplib::Request &req, httplib::Response &res) {
            SendJson(res, session_.Compose(req.body));
        });
        server_.Post("/api/save", [this](const httplib::Request &req, httplib::Response &res) {
            SendJson(res, session_.Save(req.body));
        });
        server_.Post("/api/scan", [this](const httplib::Request &req, httplib::Response &res) {
            SendJson(res, session_.SaveScanPlacement(req.body));
        });
    }

public:
    // The page that hands the one-time address to a browser, and its removal once spent.
    void SetOpenPage(std::string path) { openPage_ = std::move(path); }

private:
    void RemoveOpenPage() {
        // Clearing the path under the lock makes a second call do nothing. A failed unlink is
        // ignored, since the working directory is removed at the end anyway.
        std::lock_guard<std::mutex> lock(codeMutex_);
        if (!openPage_.empty()) ::unlink(openPage_.c_str());
        openPage_.clear();
    }

    const DesignOptions &options_;
    DesignSession &session_;
    std::string token_;
    std::string session_secret_;  // the cookie's value: never in an address
    FrontedServer server_;
    // Declared after server_ and both secrets: it is built from server_, and its callback reads
    // the secrets. Members are destroyed in reverse order, so it also goes before them.
    DesignFront front_;
    // Stays -1 until Bind has succeeded.
    int port_ = -1;
    std::string cookieName_;  // cookies do not tell ports apart: each designer names its own
    std::vector<std::string> allowedHosts_;
    // Held while the one-time code is replaced or spent and while the open page is removed.
    std::mutex codeMutex_;
    // Empty when no code is waiting to be used.
    std::string openCode_;
    std::string openPage_;
};

// Writes the page that sends a browser to address, readable by this user alone, so the address
// is in no process's arguments: the browser is given the page's file name instead.
bool WriteOpenPage(const std::string &path, const std::string &address) {
    // O_EXCL and O_NOFOLLOW make the call fail if anything, even a link, already has this name, so
    // the address is never written into a file someone else made. O_CLOEXEC keeps the descriptor
    // out of xdg-open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The address goes in unescaped: it consists of a numeric host or localhost, a port and hex
    // digits, with nothing that HTML would read as markup.
    const std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                             "<meta http-equiv=\"refresh\" content=\"0;url=" + address + "\">\n"
                             "<title>invoice-print design</title></head>\n"
                             "<body><a href=\"" + address + "\">invoice-print design</a></body></html>\n";
    const bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    // close comes first in the condition so that the descriptor is released after a failed write
    // too. A short write counts as failure, because half a page would send the browser nowhere.
    return ::close(fd) == 0 && written;
}

// The preview reads the document as print does: its values in the forms the library's rules
// rewrite them to (the designer lays pages out with the library linked in, so its rules too).
bool LoadDocument(const std::string &path, const char *asset, DocumentKind kind, HostDocument *document,
                  std::string *error) {
    // An empty path selects the built-in sample, whose asset name is also passed to the parser.
    const bool read = !path.empty() ? ReadHostDocumentFile(path, kind, document, error)
                                    : ParseHostDocument(*DesignAsset(asset), asset, kind, document, error);
    if (!read) return false;
    IInvoicePrintRules *rules = CreateInvoicePrintRules();
    if (rules == nullptr) {
        *error = "the library could not create its document rules";
        return false;
    }
    RewriteThroughRules(rules, kind, document);
    // The rules object comes from the library's factory and is given back through Release, not
    // delete. It is needed only while the document is rewritten.
    rules->Release();
    return true;
}

}  // namespace

bool IsLoopbackHost(const std::string &host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr address;
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool ParseDesignArguments(const std::vector<std::string> &args, DesignOptions *options, std::string *error) {
    *options = DesignOptions();
    OptionWalker walker(args, OptionStyle::Command);
    while (walker.Next()) {
        const std::string &name = walker.Name();
        // Looked up before the kind of argument is known. A template name simply finds nothing,
        // and the null is tested only after the branches for names and help.
        const CommandOption *option = FindOption(DesignHelp().options, name);
        std::string value;
        if (!walker.IsOption()) {
            // A second name is refused rather than replacing the first, since the designer edits
            // one template.
            if (!options->templatePath.empty()) {
                *error = "one template only (got \"" + options->templatePath + "\" and \"" + name + "\")";
                return false;
            }
            options->templatePath = name;
        } else if (name == "--help" || name == "-h") {
            options->help = true;
        } else if (option == nullptr) {
            *error = "unknown option " + name + " (see invoice-print design --help)";
            return false;
        } else if (!option->takesValue) {
            // With --help handled above, the flags left in DesignHelp are --open and --listen-any,
            // and whatever is not --open sets listenAny. A further flag in that list needs its own
            // branch.
            if (walker.HasInlineValue()) {
                *error = name + " takes no value";
                return false;
            }
            (name == "--open" ? options->open : options->listenAny) = true;
        } else if (!walker.TakeValue(&value)) {
            *error = name + " needs a value";
            return false;
        } else if (name == "--document") {
            options->documentPath = value;
        } else if (name == "--form") {
            options->form.formImage = value;
        } else if (name == "--form-offset" || name == "--form-scale") {
            // Both parsers take the same arguments, so the name only picks which one is called.
            // formPlaced then lets the command line win over the placement remembered in the side
            // file.
            if (!(name == "--form-offset" ? ParseFormOffset : ParseFormScale)(value, options->form, *error)) return false;
            options->formPlaced = true;
        } else if (name == "--font") {
            // After this branch, any remaining option with a value is taken for --listen, so a new
            // one has to be tested before it.
            options->form.fontPath = value;
        } else if (!ParseListen(value, options, error)) {  // --listen
            return false;
        }
    }
    // Help needs no template, but an unknown option or a bad value found during the walk has
    // already failed.
    if (options->help) return true;
    if (options->templatePath.empty()) {
        *error = "usage: invoice-print design TEMPLATE [options] (see invoice-print design --help)";
        return false;
    }
    // Checked after the walk because --listen-any may stand behind --listen.
    if (!options->listenAny && !IsLoopbackHost(options->listenHost)) {
        *error = "--listen " + options->listenHost +
                 " is reachable from other machines; add --listen-any if that is meant";
        return false;
    }
    return true;
}

const CommandHelp &DesignHelp() {
    // The option list serves the parser as well as the help text: name, whether it takes a value,
    // help line. An entry added here is accepted by ParseDesignArguments at once, so it needs a
    // branch there too.
    static const CommandHelp help = {
        "usage: invoice-print design TEMPLATE [--document DOC.json] [--form SCAN.png\n"
        "                            --form-offset X,Y --form-scale S] [--listen HOST:PORT]\n"
        "\n",
        "Fits a print template to a pre-printed form in the browser. Starts a local web server\n"
        "and prints the address to open: the page (Chinese, or English as chosen on it) shows\n"
        "the form as the library composes it for the sample document, every copy, over the\n"
        "scanned blank form, with every field of the template as a box on every copy. Drag a\n"
        "field to move it (it snaps to byte columns and rows), drag its corner to change its\n"
        "width and rows; the arrows move the selected field, Shift+arrows resize it, Delete\n"
        "clears a selected command row, Ctrl+= / Ctrl+- zoom; edit any key in the side panel;\n"
        "undo and redo with the buttons or Ctrl+Z / Ctrl+Y. After each change the page is\n"
        "composed again and lint's messages are shown; a click on a message selects its field.\n"
        "The scan is moved and scaled on the page and kept in TEMPLATE.design.json for the\n"
        "next start. Save writes the template back in GBK with its own line ends, changing only\n"
        "the edited values in place (comments, key order and unknown keys stay), keeps the old\n"
        "file as TEMPLATE.bak, and refuses a template the library would not load, an edit that\n"
        "would not read back as its value, and a save during which the file was changed\n"
        "elsewhere. Ctrl-C ends it.\n"
        "\n",
        {{"--document", true, "  --document DOC.json  the sample invoice (default: the example invoice)\n"},
         {"--form", true,
          "  --form SCAN.png      a scan of the blank form, drawn under the page\n"
          "                       (default: the one TEMPLATE.design.json names)\n"},
         {"--form-offset", true, "  --form-offset X,Y    where the scan's top left corner lies, motion units\n"},
         {"--form-scale", true, "  --form-scale S       motion units per scan pixel (1 for a 180 dpi scan)\n"},
         {"--font", true, "  --font FILE          the CJK font to draw with\n"},
         {"--listen", true, "  --listen HOST:PORT   the address to listen on (default 127.0.0.1 and a free port)\n"},
         {"--listen-any", false, "  --listen-any         allow an address other machines can reach\n"},
         {"--open", false,
          "  --open               open the designer with xdg-open, through a private page\n"
          "                       and a one-time code (the token is in no process's arguments)\n"},
         {"--help", false, "  --help               this text\n"}},
        "\n"
        "Every request must carry the cookie the address's token is exchanged for (or the\n"
        "token in an X-Design-Token header) and name that address in its Host header; the page\n"
        "can edit only TEMPLATE.\n"};
    return help;
}

// Returns the usage status for bad arguments or unreadable input, the failed status when the
// working directory or the address cannot be had, and 0 after the server has ended.
int RunDesignCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    DesignOptions options;
    std::string error;
    if (!ParseDesignArguments(args, &options, &error)) {
        err << "invoice-print design: " << error << "\n";
        return kExitUsage;
    }
    if (options.help) {
        out << HelpText(DesignHelp());
        return kExitOk;
    }
    // A symlinked template is saved through to the file it names, so the link stays a link and
    // the real template is the one updated; its backup and side file stand beside that file.
    std::error_code code;
    // canonical fails when the file does not exist; the path then stays as typed, and
    // ReadFileBytes reports it under that name.
    const std::filesystem::path target = std::filesystem::canonical(options.templatePath, code);
    if (!code) options.templatePath = target.string();
    ScanPlacement placement;
    const bool sideFile = ReadScanSideFile(ScanSideFile(options.templatePath), &placement);
    // A scan named on the command line wins over the remembered one.
    if (options.form.formImage.empty() && sideFile) options.form.formImage = placement.path;
    // Offset and scale are replaced together, either because nothing was remembered or because the
    // command line placed the scan.
    if (!sideFile || options.formPlaced) {
        placement.x = options.form.formOffsetX;
        placement.y = options.form.formOffsetY;
        placement.scale = options.form.formScale;
    }
    std::string text;
    HostDocument invoice, summary;
    RgbImage scan;
    // The chain stops at the first failure, so error holds that one reason. The scan is decoded to
    // learn whether it is a readable PNG, and its file bytes are kept in placement for the
    // session.
    if (!ReadFileBytes(options.templatePath, &text, &error) ||
        !LoadDocument(options.documentPath, "invoice.json", DocumentKind::Invoice, &invoice, &error) ||
        !LoadDocument("", "summary.json", DocumentKind::Summary, &summary, &error) ||
        (!options.form.formImage.empty() && (!ReadPng(options.form.formImage, scan, error) ||
                                             !ReadFileBytes(options.form.formImage, &placement.png, &error)))) {
        err << "invoice-print design: " << error << "\n";
        return kExitUsage;
    }
    if (!placement.png.empty()) {
        // Made absolute so that the remembered scan is found when the designer is next started
        // from another directory: "./a/../s.png" started in /home becomes "/home/s.png".
        const std::filesystem::path form = std::filesystem::absolute(options.form.formImage, code);
        placement.path = code ? options.form.formImage : form.lexically_normal().string();
    }
    for (const std::string &warning : invoice.warnings) err << "warning: " << warning << "\n";
    // code is read twice below, here for the clean-up and again for WorkDirectory, so nothing in
    // between may reuse it.
    const std::filesystem::path tempDir = std::filesystem::temp_directory_path(code);
    // Runs before this run's own directory is created, so that directory cannot be among the
    // leftovers.
    for (const std::string &removed : CleanDesignLeftovers(options.templatePath, code ? "/tmp" : tempDir.string())) {
        err << "invoice-print design: removed " << removed << ", left by a designer that was stopped\n";
    }
    // Declared before the session and the server, hence destroyed after both; the files stay in
    // place as long as either could use them.
    WorkDirectory work(code ? "/tmp" : tempDir.string());
    if (work.path().empty()) {
        err << "invoice-print design: cannot create a working directory\n";
        return kExitFailed;
    }
    DesignSession session(options.templatePath, text, work.path(), invoice, summary, options.form, placement);
    // The server keeps a reference to the session and is destroyed before it.
    DesignServer server(options, session, RandomToken());

    // SIGINT and SIGTERM are taken by one thread that stops the server, so the working directory
    // is removed on the way out; the server's threads inherit the mask and never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A thread inherits the mask of the one that creates it, so this has to stand before anything
    // that may start threads. In a thread without the mask, Ctrl-C would end the process at once
    // and leave the directory behind.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!server.Bind(&error)) {
        err << "invoice-print design: " << error << "\n";
        return kExitFailed;
    }
    // Flushed because Run blocks: in a pipe the address would otherwise sit in the buffer until
    // the designer ends.
    out << "designer: " << server.Address() << "\n" << std::flush;
    if (options.open) {
        const std::string page = work.path() + "/open.html";
        if (WriteOpenPage(page, server.NewOpenCode())) {
            // Set before the browser starts, so that the request bringing the code already finds
            // the page to remove.
            server.SetOpenPage(page);
            OpenInBrowser(page, err);
        } else {
            err << "invoice-print design: cannot write the page that opens the designer; open the address by hand\n";
        }
    }
    std::thread stopper([&server, stopSignals] {
        int signal = 0;
        // Which of the two signals came makes no difference; both stop the server in the same way.
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    server.Run();
    // Run ends through Stop, or when the server fails; either way the signal thread is ended.
    pthread_kill(stopper.native_handle(), SIGTERM);
    // The thread holds a reference to server, so it must have ended before server is destroyed. If
    // Run ended by itself, the SIGTERM above wakes the thread and it calls Stop on a server that
    // is no longer running.
    stopper.join();
    return kExitOk;
}

}  // namespace invoiceprint
