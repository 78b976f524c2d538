#pragma once

#include <string>

namespace ambrel::platform {

// The desktop clipboard's text, and the HTML a rich editor takes from it.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string text() const = 0;
    // Puts plain text alone: a rich flavour left from an earlier copy goes with it.
    virtual void setText(const std::string& text) = 0;
    // Offers the same content twice: as "text/plain" and as "text/html", so a plain editor
    // pastes the text and a rich one the markup. A clipboard without a rich flavour keeps
    // the text alone.
    virtual void setTextAndHtml(const std::string& text, const std::string& html) {
        static_cast<void>(html);
        setText(text);
    }
    // The "text/html" flavour, empty when the clipboard holds none.
    virtual std::string html() const { return {}; }
};

// A clipboard held in memory: for tests and for programs without a display.
class MemoryClipboard final : public Clipboard {
public:
    std::string text() const override { return m_text; }
    void setText(const std::string& text) override {
        m_text = text;
        m_html.clear();
    }
    void setTextAndHtml(const std::string& text, const std::string& html) override {
        m_text = text;
        m_html = html;
    }
    std::string html() const override { return m_html; }

private:
    std::string m_text;
    std::string m_html;
};

}  // namespace ambrel::platform
