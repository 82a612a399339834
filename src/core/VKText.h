#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>

enum class VKLanguage { chinese,
                        english,
                        japanese };

// One message in the three interface languages.
struct VKText {
    QString zh;
    QString en;
    QString ja;

    bool operator==(const VKText&) const = default;

    const QString& in(VKLanguage language) const;

    // A localized error's own text; any other error's description in all three fields.
    static VKText fromError(std::exception_ptr error);
    static VKText fromError(const std::exception& error);
    // The banner form: each field is the prefix's field followed by the error's.
    static VKText prefixed(const VKText& prefix, const VKText& error);
    static VKText prefixed(const VKText& prefix, std::exception_ptr error);
    // The texts one below the other, in each language.
    static VKText lines(const QList<VKText>& texts);
};

size_t qHash(const VKText& text, size_t seed = 0);

// An error as the diagnostic log writes it: a localized error's loggedText(),
// any other error's description.
QString loggedErrorText(std::exception_ptr error);

namespace VKLanguages {
QString rawValue(VKLanguage language);
// Exact, case-sensitive: "zh", "en", "ja".
std::optional<VKLanguage> fromRaw(const QString& raw);
constexpr VKLanguage all[] = { VKLanguage::chinese, VKLanguage::english, VKLanguage::japanese };

// The saved interface language, read on every call; the system default when
// nothing valid is saved. Never writes.
VKLanguage current();
VKLanguage systemDefault();
void save(VKLanguage language);

// The user's preferred languages, first first. Tests replace it.
using PreferredLanguages = std::function<QStringList()>;
void setPreferredLanguagesProvider(PreferredLanguages provider);

inline const QString key = QStringLiteral("QXHelpLanguage");
}

// An error that carries its message in three languages; what() is the field of
// the interface language saved at the moment it is asked.
class VKLocalizedError : public std::exception {
public:
    VKLocalizedError() = default;
    // A copy makes its own descriptions.
    VKLocalizedError(const VKLocalizedError&) noexcept { }
    VKLocalizedError& operator=(const VKLocalizedError&) noexcept { return *this; }

    virtual VKText text() const = 0;
    const char* what() const noexcept override;
    // The English text as the diagnostic log writes it: an error that holds
    // something the log must not (a window's title) leaves it out.
    virtual QString loggedText() const { return text().en; }

private:
    // The three descriptions, made once on first use, so what() may be asked
    // from several threads at once.
    mutable std::once_flag m_once;
    mutable QByteArray m_what[3];
};

// A VKLocalizedError that is nothing but its text.
class VKTextError : public VKLocalizedError {
public:
    explicit VKTextError(VKText text)
        : m_text(std::move(text))
    {
    }
    VKText text() const override { return m_text; }

private:
    VKText m_text;
};
