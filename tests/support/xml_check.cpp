/*
 * Checks that a document is well formed in the plain subset of XML it knows, and records the
 * root's name and how often each element occurs. One pass moves an offset from token to token
 * (text, comment, closing tag, opening tag) while a stack holds the names of the elements still
 * open. The first fault ends the pass with its description; an empty string means none was found.
 */
#include "support/xml_check.h"

#include <cctype>
#include <vector>

namespace TestSupport {

namespace {

bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
}

// Checks the entities of text between offsets; empty when they are good.
std::string checkEntities(const std::string& text) {
    for (size_t i = text.find('&'); i != std::string::npos; i = text.find('&', i + 1)) {
        const size_t end = text.find(';', i);
        if (end == std::string::npos) return "an & without its ;";
        const std::string name = text.substr(i + 1, end - i - 1);
        // The size test turns away a bare "&#;", which has no number after the #.
        const bool numeric = name.size() > 1 && name[0] == '#';
        if (!numeric && name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")
            return "unknown entity &" + name + ";";
    }
    // This matters for attribute values: a run of text is cut at the next < before it gets here,
    // so it can't hold one.
    return text.find('<') == std::string::npos ? "" : "a < inside text or an attribute";
}

}  // namespace

std::string checkXml(const std::string& doc, XmlShape& shape) {
    shape = XmlShape();
    std::vector<std::string> open;
    size_t i = 0;
    bool rootClosed = false;
    // Captures i by reference, so it gives the offset at the time of the call. Inside a tag only j
    // moves, so faults there are placed at the tag's <.
    auto where = [&] { return " at offset " + std::to_string(i); };
    if (doc.compare(0, 5, "<?xml") == 0) {
        i = doc.find("?>");
        if (i == std::string::npos) return "the <?xml head is not closed";
        i += 2;
    }
    while (i < doc.size()) {
        if (doc[i] != '<') {
            const size_t next = doc.find('<', i);
            const std::string text = doc.substr(i, next == std::string::npos ? std::string::npos : next - i);
            // Outside the root only white space may stand, such as the newline after the head or
            // at the end of the document.
            if (open.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos)
                return "text outside the root element" + where();
            if (const std::string bad = checkEntities(text); !bad.empty()) return bad + where();
            if (next == std::string::npos) break;
            i = next;
            continue;
        }
        // Has to come before the tag code, where the ! would read as a tag without a name; a
        // DOCTYPE or CDATA section is refused that way.
        if (doc.compare(i, 4, "<!--") == 0) {
            const size_t end = doc.find("-->", i);
            if (end == std::string::npos) return "a comment is not closed" + where();
            i = end + 3;
            continue;
        }
        const bool closing = i + 1 < doc.size() && doc[i + 1] == '/';
        size_t j = i + (closing ? 2 : 1);
        const size_t nameStart = j;
        while (j < doc.size() && nameChar(doc[j])) j++;
        const std::string name = doc.substr(nameStart, j - nameStart);
        if (name.empty()) return "a tag without a name" + where();
        if (closing) {
            while (j < doc.size() && std::isspace(static_cast<unsigned char>(doc[j]))) j++;
            if (j >= doc.size() || doc[j] != '>') return "a closing tag not ended by >" + where();
            // Only the innermost open element may close, so <a><b></a> fails at </a> because b is
            // on top of the stack.
            if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open" + where();
            open.pop_back();
            if (open.empty()) rootClosed = true;
            i = j + 1;
            continue;
        }
        // Once the root has closed, comments and white space may still follow, but no further
        // element.
        if (rootClosed || (open.empty() && !shape.root.empty())) return "a second root element" + where();
        // Attributes: name="value" or name='value', then > or />.
        for (;;) {
            while (j < doc.size() && std::isspace(static_cast<unsigned char>(doc[j]))) j++;
            if (j >= doc.size()) return "<" + name + " is not ended" + where();
            if (doc[j] == '>' || doc.compare(j, 2, "/>") == 0) break;
            const size_t attributeStart = j;
            while (j < doc.size() && nameChar(doc[j])) j++;
            if (j == attributeStart) return "a bad attribute in <" + name + where();
            if (j >= doc.size() || doc[j] != '=') return "an attribute without a value in <" + name + where();
            j++;
            if (j >= doc.size() || (doc[j] != '"' && doc[j] != '\'')) return "an unquoted attribute in <" + name + where();
            // The value ends at the same kind of quote that opened it, so "it's" is one whole
            // value, and a > inside it doesn't end the tag.
            const size_t end = doc.find(doc[j], j + 1);
            if (end == std::string::npos) return "an attribute not closed in <" + name + where();
            if (const std::string bad = checkEntities(doc.substr(j + 1, end - j - 1)); !bad.empty())
                return bad + " in <" + name + where();
            j = end + 1;
        }
        if (shape.root.empty()) shape.root = name;
        shape.elements[name]++;
        // The attribute loop leaves j on > or on the / of />. An element ended by /> is never
        // pushed, as no closing tag will come for it; as the root, it closes the document at once.
        if (doc[j] == '>') {
            open.push_back(name);
            i = j + 1;
        } else {
            if (open.empty()) rootClosed = true;
            i = j + 2;
        }
    }
    if (!open.empty()) return "<" + open.back() + "> is never closed";
    if (shape.root.empty()) return "no root element";
    return "";
}

}  // namespace TestSupport
