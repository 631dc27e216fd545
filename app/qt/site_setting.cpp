#include "app/qt/site_setting.h"

#include <QCommandLineParser>

#include "app/qt/qt_text.h"

namespace pagiro {

namespace {
const QString siteKey = QStringLiteral("site");
}

SiteChoice chooseSite(const QStringList& arguments, QSettings& remembered, const std::string& buildDefault) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pagiro批量下载"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption siteOption(
        QStringLiteral("site"),
        QStringLiteral("The newspaper site, e.g. http://127.0.0.1:8377 (remembered for the next start)."),
        QStringLiteral("URL"));
    parser.addOption(siteOption);

    SiteChoice choice;
    if (!parser.parse(arguments)) {
        choice.message = toUtf8(parser.errorText());
        return choice;
    }
    if (parser.isSet(help)) {
        choice.message = toUtf8(parser.helpText());
        choice.helpAsked = true;
        return choice;
    }
    if (parser.isSet(siteOption)) {
        const std::string given = toUtf8(parser.value(siteOption));
        choice.site = parseOrigin(given);
        if (!choice.site) {
            choice.message = "--site: not an http or https address: " + given;
            return choice;
        }
        rememberSite(remembered, *choice.site);
        return choice;
    }
    // A remembered site that no longer parses is passed over, not an error:
    // the user did not type it this time.
    if (const QVariant stored = remembered.value(siteKey); stored.isValid()) {
        if ((choice.site = parseOrigin(toUtf8(stored.toString())))) return choice;
    }
    choice.site = parseOrigin(buildDefault);
    if (!choice.site) choice.message = "the build's default site is not an http or https address: " + buildDefault;
    return choice;
}

void rememberSite(QSettings& remembered, const Origin& site) { remembered.setValue(siteKey, toQString(site.text())); }

std::string switchSiteQuestion(const Origin& site) { return "切换到 " + site.text() + "？"; }

}  // namespace pagiro
