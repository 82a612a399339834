/*
 * Builds messages in three languages, turns exceptions into them and picks the language to show.
 * fromError takes a VKLocalizedError's own text and copies any other description into all three
 * fields. In the other direction, what() picks one field through VKLanguages::current(), which
 * reads the saved setting and falls back to the system's first language. The provider of preferred
 * languages is shared state, guarded by providerMutex.
 */
#include "core/VKText.h"

#include "platform/settings/Defaults.h"

#include <QLocale>
#include <QStringList>

#include <mutex>

const QString& VKText::in(VKLanguage language) const
{
    switch (language) {
    case VKLanguage::chinese: return zh;
    case VKLanguage::japanese: return ja;
    case VKLanguage::english: break;
    }
    return en;
}

VKText VKText::fromError(const std::exception& error)
{
    // Tested first because what() of a localized error gives a single language, which would then
    // fill all three fields.
    if (const auto* localized = dynamic_cast<const VKLocalizedError*>(&error))
        return localized->text();
    const QString description = QString::fromUtf8(error.what());
    return { description, description, description };
}

VKText VKText::fromError(std::exception_ptr error)
{
    try {
        // The pointer must not be null: rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return fromError(e);
    } catch (...) {
        const QString description = QStringLiteral("Unknown error");
        return { description, description, description };
    }
}

VKText VKText::prefixed(const VKText& prefix, const VKText& error)
{
    return { prefix.zh + error.zh, prefix.en + error.en, prefix.ja + error.ja };
}

VKText VKText::prefixed(const VKText& prefix, std::exception_ptr error)
{
    return prefixed(prefix, fromError(error));
}

VKText VKText::lines(const QList<VKText>& texts)
{
    QStringList zh, en, ja;
    for (const VKText& text : texts) {
        zh << text.zh;
        en << text.en;
        ja << text.ja;
    }
    return { zh.join(u'\n'), en.join(u'\n'), ja.join(u'\n') };
}

QString loggedErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VKLocalizedError& localized) {
        return localized.loggedText();
    } catch (...) {
        // The exception being handled is passed on whole, so a thrown object that is no
        // std::exception still gets a description.
        return VKText::fromError(std::current_exception()).en;
    }
}

size_t qHash(const VKText& text, size_t seed)
{
    return qHashMulti(seed, text.zh, text.en, text.ja);
}

namespace VKLanguages {

QString rawValue(VKLanguage language)
{
    switch (language) {
    case VKLanguage::chinese: return QStringLiteral("zh");
    case VKLanguage::japanese: return QStringLiteral("ja");
    case VKLanguage::english: break;
    }
    return QStringLiteral("en");
}

std::optional<VKLanguage> fromRaw(const QString& raw)
{
    for (VKLanguage language : all)
        if (rawValue(language) == raw)
            return language;
    return std::nullopt;
}

namespace {
std::mutex providerMutex;
PreferredLanguages& provider()
{
    // Made on first use. Callers hold providerMutex, since the reference leads to the shared
    // function itself.
    static PreferredLanguages p = [] { return QLocale::system().uiLanguages(); };
    return p;
}
}

void setPreferredLanguagesProvider(PreferredLanguages p)
{
    std::lock_guard lock(providerMutex);
    provider() = std::move(p);
}

VKLanguage systemDefault()
{
    QStringList preferred;
    {
        std::lock_guard lock(providerMutex);
        // Runs under the lock, so a provider must not call systemDefault() or set another
        // provider: the mutex is not recursive.
        preferred = provider()();
    }
    // An empty list counts as English. Only the start of the first entry matters: "zh-Hans-CN"
    // gives Chinese, while "fr" followed by "ja" gives English.
    const QString first = preferred.value(0, QStringLiteral("en")).toLower();
    if (first.startsWith(QLatin1String("zh")))
        return VKLanguage::chinese;
    if (first.startsWith(QLatin1String("ja")))
        return VKLanguage::japanese;
    return VKLanguage::english;
}

VKLanguage current()
{
    if (const auto saved = Defaults::shared().string(key))
        if (const auto language = fromRaw(*saved))
            return *language;
    return systemDefault();
}

void save(VKLanguage language)
{
    Defaults::shared().setValue(key, rawValue(language));
}

}

const char* VKLocalizedError::what() const noexcept
{
    try {
        // All three languages are encoded together, so a pointer returned earlier stays valid
        // after the interface language changes. If text() throws, the flag stays unset and the
        // next call tries again.
        std::call_once(m_once, [this] {
            const VKText all = text();
            for (VKLanguage language : VKLanguages::all)
                m_what[static_cast<int>(language)] = all.in(language).toUtf8();
        });
        return m_what[static_cast<int>(VKLanguages::current())].constData();
    } catch (...) {
        // what() is noexcept, so an exception that left it would end the program.
        return "error";
    }
}
