// The ledger's printer must write exactly what TinyXML's own printer writes: the
// ledger is a stored file, and other readers of it know TinyXML's form.
#include "session/xml_printer.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace {

std::string PrintedByTinyXml(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.CStr();
}

std::string PrintedByOurs(const TiXmlDocument& document) {
    XmlPrinter printer;
    document.Accept(&printer);
    return printer.Text();
}

TEST(XmlPrinter, PrintsParsedDocumentsAsTinyXmlDoes) {
    const char* documents[] = {
        // A ledger as the run saves it.
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"
        "<root name=\"Quillo\" filecount=\"2\" startexe=\"QuilloGameCenter.exe\">"
        "<item name=\"data\\maps\\一.pak\" size=\"12\" version=\"3\" sha256=\"ab\" />"
        "<item name=\"b.dat.zlib\" size=\"0\" version=\"0\"/></root>",
        // Every byte TinyXML escapes, in names and values, and both quotes.
        "<r a=\"&amp;&lt;&gt;&apos;x&#x09;y&#x01;z\" b='say \"hi\"' c=\"it&apos;s\" />",
        // Text alone in its element stays on its line; mixed content does not.
        "<r><a>one &amp; two</a><b>text<c /></b><d><![CDATA[<raw & kept>]]></d></r>",
        // Comments, unknown nodes, nesting, a declaration with every part.
        "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>"
        "<!-- note --><!DOCTYPE r><r><x><y><z k=\"v\">deep</z></y></x><!--in--></r>",
        // Empty values, an empty element with children removed later, text only.
        "<r empty=\"\"><e></e></r>",
    };
    for (const char* text : documents) {
        TiXmlDocument document;
        document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(document.Error()) << text << ": " << document.ErrorDesc();
        EXPECT_EQ(PrintedByOurs(document), PrintedByTinyXml(document)) << text;
    }
}

// Values set by the program may hold what no parsed document would: raw control
// bytes, quotes of both kinds, bytes above 127.
TEST(XmlPrinter, PrintsBuiltDocumentsAsTinyXmlDoes) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    document.LinkEndChild(root);
    std::string everyByte;
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    const std::string values[] = {"", "plain", "a\"b'c", "'", "\"", everyByte, "名字 &x;"};
    for (const std::string& value : values) {
        auto* item = new TiXmlElement("item");
        item->SetAttribute("name", value);
        item->SetAttribute("a\tb", "n");
        item->LinkEndChild(new TiXmlText(value));
        root->LinkEndChild(item);
    }
    root->LinkEndChild(new TiXmlElement("last"));
    EXPECT_EQ(PrintedByOurs(document), PrintedByTinyXml(document));
}

}  // namespace
