#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quandrel::WebServices::Standin {

// An element of an XmlDocument: its name, its attributes in document order, and its own
// character data (text and CDATA sections, entities resolved) joined.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<std::size_t> children;  // indices into the document's elements

    // The attribute's value; null when the element has none of that name.
    const std::string* Attribute(std::string_view attributeName) const;
};

// The small part of XML that the stand-in's own files use: a prolog, comments, elements with
// attributes, text, CDATA and the predefined and numeric entities. Anything else (a DTD, an
// unknown entity, a second root, unbalanced tags, nesting deeper than kMaxDepth, more than
// kMaxAttributes on one element) is refused.
// Parsing is one pass over the text and never recurses.
class XmlDocument {
public:
    static constexpr std::size_t kMaxDepth = 32;
    static constexpr std::size_t kMaxAttributes = 64;

    // False, with the document empty, when the text is not such a document.
    bool Parse(std::string_view text);

    // The root element; null for an empty document.
    const XmlElement* Root() const { return elements_.empty() ? nullptr : &elements_.front(); }
    // The first child element of that name; null when there is none.
    const XmlElement* Child(const XmlElement& parent, std::string_view name) const;
    // Every child element of that name, in document order.
    std::vector<const XmlElement*> Children(const XmlElement& parent, std::string_view name) const;

private:
    bool ParseInto(std::string_view text);

    std::vector<XmlElement> elements_;
};

// The text with &, <, >, " and ' written as entities, for attribute values and text.
std::string EscapeXml(std::string_view text);

}  // namespace Quandrel::WebServices::Standin
