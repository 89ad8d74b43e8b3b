#pragma once

#include <map>
#include <string>

namespace TestSupport {

// What an XML document is made of, as far as a chart's tests need it: the
// root element's name and how many elements of each name it holds.
struct XmlShape {
    std::string root;
    std::map<std::string, int> elements;
};

// Reads a whole XML document (an optional <?xml ...?> head, elements with
// quoted attributes, text, comments) and checks that it is well formed:
// every tag closed in order, every attribute quoted, one root, entities
// among &amp; &lt; &gt; &quot; &apos; and numeric ones. Empty when it is,
// else what is wrong and where.
std::string checkXml(const std::string& document, XmlShape& shape);

}  // namespace TestSupport
