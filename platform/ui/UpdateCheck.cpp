/*
 * Fetches a release feed over https, turns its XML into items and decides whether the newest one
 * is later than the running version. A check goes from the request to the finished handler, then
 * through parseAppcast and evaluateAppcast, and its completion receives the result or the first
 * error met. The parsing and comparing functions keep no state and can be used without a network.
 * The checker's own state is the current reply and a generation number, which together let a new
 * check or the destructor silence an earlier one.
 */
#include "platform/ui/UpdateCheck.h"

#include "platform/dispatch/Dispatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QXmlStreamReader>

#include <cctype>

namespace platform {

namespace {

// 4194304 bytes; the limit is applied to the download as it grows and again to the body that is
// read.
constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;
constexpr int transferTimeoutMs = 30000;
const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

Error updateError(int code, std::string message) {
    return Error(std::string(UpdateCheckError::domain), code, std::move(message));
}

// The literal prefix is accepted as well, for feeds that bind "sparkle:" to another namespace
// address.
bool isSparkle(const QXmlStreamReader& reader, QStringView name) {
    return reader.name() == name &&
           (reader.namespaceUri() == sparkleNamespace || reader.qualifiedName() == QStringLiteral("sparkle:") + name.toString());
}

// A missing attribute and a blank one both give an empty string, which the caller takes as "keep
// the value already there".
std::string sparkleAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
    for (const auto& a : attributes)
        if (a.name() == name && (a.namespaceUri() == sparkleNamespace || a.qualifiedName() == "sparkle:" + name))
            return a.value().toString().trimmed().toStdString();
    return {};
}

std::string plainText(const QString& htmlOrText) {
    const QString trimmed = htmlOrText.trimmed();
    // Text without a tag skips the HTML conversion, which would fold its line breaks into spaces.
    if (!trimmed.contains(QLatin1Char('<'))) return trimmed.toStdString();
    // Rendered to text only: no script, no remote resources.
    return QTextDocumentFragment::fromHtml(trimmed).toPlainText().trimmed().toStdString();
}

// A refused link only empties its field; the item itself stays in the list.
std::string httpsOrEmpty(const QString& url) {
    const std::string text = url.trimmed().toStdString();
    return isHTTPSURL(text) ? text : std::string();
}

// One run of digits or letters. A number is held as text without leading zeros, so zero is the
// empty string.
struct Token {
    bool number = false;
    std::string text;
};

// Splits at each change between digits and letters and drops everything else: "1.10b2" gives 1,
// 10, b, 2, and "1.0" gives "1" and "".
std::vector<Token> versionTokens(std::string_view v) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < v.size()) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        if (std::isdigit(c)) {
            std::size_t j = i;
            while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j]))) ++j;
            std::string digits(v.substr(i, j - i));
            // For "007" two characters go and "7" is left. For "0" the search finds nothing and
            // returns npos, which min cuts to the length, so the text becomes empty.
            digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
            tokens.push_back({true, digits});
            i = j;
        } else if (std::isalpha(c)) {
            std::size_t j = i;
            while (j < v.size() && std::isalpha(static_cast<unsigned char>(v[j]))) ++j;
            std::string letters(v.substr(i, j - i));
            // Makes "1.0B2" equal to "1.0b2".
            for (auto& ch : letters) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            tokens.push_back({false, letters});
            i = j;
        } else {
            ++i;  // separators only separate
        }
    }
    return tokens;
}

// Relies on leading zeros being gone: the longer text is then the larger number ("10" over "9"),
// and texts of equal length compare digit by digit. Nothing is converted to an integer, so a long
// build number cannot overflow.
int compareNumbers(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// How the rest of a longer version compares with nothing: a letter part first makes it a
// pre-release (older); any non-zero number makes it newer; zeros change nothing.
int restAgainstNothing(const std::vector<Token>& tokens, std::size_t from) {
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (!tokens[i].number) return -1;
        if (!tokens[i].text.empty()) return 1;
    }
    return 0;
}

}  // namespace

bool isHTTPSURL(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

int compareVersions(std::string_view a, std::string_view b) {
    const auto x = versionTokens(a);
    const auto y = versionTokens(b);
    // Only the shared leading parts are compared pairwise; the first difference decides, and what
    // is left of the longer version is judged afterwards.
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i].number && y[i].number) {
            if (int c = compareNumbers(x[i].text, y[i].text)) return c;
        } else if (!x[i].number && !y[i].number) {
            if (int c = x[i].text.compare(y[i].text)) return c < 0 ? -1 : 1;
        } else {
            return x[i].number ? 1 : -1;  // 1.0.1 is after 1.0b
        }
    }
    if (x.size() > n) return restAgainstNothing(x, n);
    // Negated because the longer version is now the second one: for "1.0" against "1.0b2" the rest
    // gives -1, so the result is 1.
    if (y.size() > n) return -restAgainstNothing(y, n);
    return 0;
}

// Walks the XML once, filling one open item between its start and end tags. Elements outside an
// item are passed over, so the channel's own title is never taken for a release's.
Result<std::vector<AppcastItem>> parseAppcast(std::string_view xml) {
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<AppcastItem> items;
    bool sawRss = false;
    std::optional<AppcastItem> item;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("rss")) {
                sawRss = true;
            } else if (reader.name() == QLatin1String("item")) {
                item = AppcastItem{};
            } else if (item) {
                // The empty namespace keeps out titles that belong to feed extensions.
                if (reader.name() == QLatin1String("title") && reader.namespaceUri().isEmpty()) {
                    item->title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString();
                } else if (isSparkle(reader, u"version")) {
                    // Without IncludeChildElements a nested tag here is a reader error, which
                    // fails the whole feed at the end.
                    item->version = reader.readElementText().trimmed().toStdString();
                } else if (isSparkle(reader, u"shortVersionString")) {
                    item->shortVersion = reader.readElementText().trimmed().toStdString();
                } else if (isSparkle(reader, u"releaseNotesLink")) {
                    item->releaseNotesLink = httpsOrEmpty(reader.readElementText());
                } else if (reader.name() == QLatin1String("description") && reader.namespaceUri().isEmpty()) {
                    item->releaseNotes = plainText(reader.readElementText(QXmlStreamReader::IncludeChildElements));
                } else if (reader.name() == QLatin1String("pubDate")) {
                    item->pubDate = reader.readElementText().trimmed().toStdString();
                } else if (reader.name() == QLatin1String("enclosure")) {
                    const auto attributes = reader.attributes();
                    item->downloadURL = httpsOrEmpty(attributes.value(QLatin1String("url")).toString());
                    // An absent attribute must not wipe out a version read from an element before
                    // it.
                    if (auto v = sparkleAttribute(attributes, "version"); !v.empty()) item->version = v;
                    if (auto v = sparkleAttribute(attributes, "shortVersionString"); !v.empty()) item->shortVersion = v;
                }
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && item) {
            // Each version stands in for the other: an item with only a short version "2.1" is
            // also compared as "2.1". With neither, it is dropped.
            if (item->version.empty()) item->version = item->shortVersion;
            if (item->shortVersion.empty()) item->shortVersion = item->version;
            if (!item->version.empty()) items.push_back(std::move(*item));
            item.reset();
        }
    }
    // Checked before the items are returned, so a feed cut off halfway fails instead of passing
    // for a shorter list.
    if (reader.hasError())
        return updateError(UpdateCheckError::badFeed, "the feed is not well-formed XML: " + reader.errorString().toStdString());
    // Well-formed XML of another kind, such as an XHTML page, ends here.
    if (!sawRss) return updateError(UpdateCheckError::badFeed, "the feed is not an RSS appcast");
    return items;
}

// Feed order does not matter: from "1.9" and "1.10" the second is picked, and a running "1.9" gets
// an update. Of equal versions the first listed stays, as only a greater one replaces it.
Result<UpdateCheckResult> evaluateAppcast(const std::vector<AppcastItem>& items, std::string_view currentVersion) {
    const AppcastItem* newest = nullptr;
    for (const auto& item : items)
        if (!newest || compareVersions(item.version, newest->version) > 0) newest = &item;
    if (!newest) return updateError(UpdateCheckError::badFeed, "the feed lists no release");
    UpdateCheckResult result;
    result.newest = *newest;
    result.updateAvailable = compareVersions(newest->version, currentVersion) > 0;
    return result;
}

struct UpdateChecker::Impl {
    QNetworkAccessManager manager;
    QList<QSslCertificate> extraCertificates;
    // Set while a check is running and null otherwise; isChecking depends on this.
    QPointer<QNetworkReply> reply;
    // Bumped by every check, so a replaced check's completion never runs.
    std::uint64_t generation = 0;
};

UpdateChecker::UpdateChecker() : impl_(std::make_unique<Impl>()) {}

UpdateChecker::~UpdateChecker() {
    ++impl_->generation;
    if (impl_->reply) {
        // Disconnected first because abort() emits finished, whose handler would call the
        // completion and uses the Impl about to be destroyed.
        impl_->reply->disconnect();
        impl_->reply->abort();
        impl_->reply->deleteLater();
    }
}

void UpdateChecker::setAdditionalCACertificates(const QList<QSslCertificate>& certificates) {
    impl_->extraCertificates = certificates;
}

bool UpdateChecker::isChecking() const { return !impl_->reply.isNull(); }

void UpdateChecker::check(const std::string& feedURL, const std::string& currentVersion, Completion done) {
    // Counted up before the address is looked at, so even a refused address ends the running
    // check.
    const std::uint64_t generation = ++impl_->generation;
    if (impl_->reply) {
        impl_->reply->disconnect();
        impl_->reply->abort();
        impl_->reply->deleteLater();
        impl_->reply.clear();
    }
    if (!isHTTPSURL(feedURL)) {
        // Queued rather than called here, so the completion does not run inside check().
        DispatchQueue::main()->async([done = std::move(done)] {
            done(updateError(UpdateCheckError::insecureFeed, "the update feed address is not an https address"));
        });
        return;
    }

    QNetworkRequest request(QUrl(QString::fromStdString(feedURL), QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A stalled transfer is aborted and reaches the finished handler as a network error.
    request.setTransferTimeout(transferTimeoutMs);
    request.setRawHeader("Accept", "application/rss+xml, application/xml, text/xml");
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!impl_->extraCertificates.isEmpty()) {
        auto certificates = ssl.caCertificates();
        // Added to the default list, not put in its place, and only in this request's copy of the
        // configuration.
        certificates.append(impl_->extraCertificates);
        ssl.setCaCertificates(certificates);
    }
    request.setSslConfiguration(ssl);

    QNetworkReply* reply = impl_->manager.get(request);
    impl_->reply = reply;
    auto finish = std::make_shared<Completion>(std::move(done));
    Impl* impl = impl_.get();

    // Stops an oversized feed while it is still arriving. The abort is reported as a network
    // error, since the finished handler sees a failed reply.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxFeedBytes) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [impl, reply, finish, generation, currentVersion] {
        reply->deleteLater();
        if (impl->generation != generation) return;
        // Cleared before any completion runs, so isChecking() is already false inside it and a
        // check started from there finds no reply to abort.
        impl->reply.clear();
        // Redirects stay on https: NoLessSafeRedirectPolicy refuses the others, and this checks
        // the address that answered.
        if (reply->error() != QNetworkReply::NoError || reply->url().scheme() != QLatin1String("https")) {
            (*finish)(updateError(UpdateCheckError::network, "the update feed could not be fetched: " +
                                                                 reply->errorString().toStdString()));
            return;
        }
        // The one byte extra tells a feed of exactly the limit, which is accepted, from a longer
        // one.
        const QByteArray body = reply->read(maxFeedBytes + 1);
        if (body.size() > maxFeedBytes) {
            (*finish)(updateError(UpdateCheckError::badFeed, "the update feed is too large"));
            return;
        }
        auto items = parseAppcast(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        if (items.isFailure()) {
            (*finish)(items.error());
            return;
        }
        (*finish)(evaluateAppcast(items.value(), currentVersion));
    });
}

}  // namespace platform
