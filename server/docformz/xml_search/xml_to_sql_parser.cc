#include "server/docformz/xml_search/xml_to_sql_parser.h"

#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/format.h"
#include "platform/text/strings.h"
#include "server/docformz/xml_search/sql_literals.h"

namespace talvex::docformz {
namespace {

using core::TXmlishElement;

[[noreturn]] void Fail(const std::string& message) { throw EXmlSearchAssertion(message); }

void Check(bool condition, const char* message) {
  if (!condition) Fail(message);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Not empty; digits and blanks only.
bool DigitTest(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c) && c != ' ') return false;
  }
  return true;
}

// Not empty; digits, blanks, signs, exponent letters and the decimal point only.
bool NumberTest(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c) && c != ' ' && c != '+' && c != '-' && c != 'E' && c != 'e' && c != '.') {
      return false;
    }
  }
  return true;
}

std::size_t CharacterCount(std::string_view s) {
  std::size_t count = 0;
  for (char c : s) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

struct ConditionWord {
  std::string_view condition;
  std::string_view sql;
};
constexpr std::array<ConditionWord, 13> kConditions = {{
    {"l", "<"}, {"nl", ">="}, {"g", ">"}, {"ng", "<="}, {"e", "="}, {"ne", "<>"},
    {"like", "LIKE"}, {"in", "IN"}, {"d", "DIRECT"}, {"is null", "IS NULL"},
    {"is not null", "IS NOT NULL"}, {"min", "MIN"}, {"max", "MAX"},
}};

std::string_view ConditionSql(std::string_view condition) {
  for (const ConditionWord& row : kConditions) {
    if (row.condition == condition) return row.sql;
  }
  return {};
}

std::string ComparisonTemplate(char type) {
  switch (type) {
    case 'd': return "AND (TO_DATE(dp.doc_prop_value, 'dd.mm.yyyy^hh24:mi:ss') %s %s)\r\n";
    case 'n': return "AND (TO_NUMBER(dp.doc_prop_value) %s %s)\r\n";
    default: return "AND (dp.doc_prop_value %s %s)\r\n";
  }
}

constexpr std::string_view kDirectFromDocProps =
    "(EXISTS\r\n  (\r\n    SELECT /*+ INDEX (dp IND_DOC_PROPS$DOC_ID#DOCPRP_ID) */ NULL FROM "
    "doc_properties dp\r\n";

// The parser of an operand by its element name; nullptr for another name.
std::unique_ptr<TXMLtoSQLParserWithDocKindInfo> OperandParser(
    const std::string& name, TQueryParserDynamicClientBinder& binder, const std::string& kind,
    bool by_name, int32_t depth) {
  if (name == "property") return std::make_unique<TXMLtoSQLPropertyParser>(binder, kind, by_name, depth);
  if (name == "reference") return std::make_unique<TXMLtoSQLReferenceParser>(binder, kind, by_name, depth);
  if (name == "operation") return std::make_unique<TXMLtoSQLOperationParser>(binder, kind, by_name, depth);
  if (name == "status") return std::make_unique<TXMLtoSQLStatusParser>(binder, kind, by_name, depth);
  return nullptr;
}

// The condition elements of the whole tree, counted without recursion.
int ConditionCount(const TXmlishElement& root) {
  int count = 0;
  std::vector<const TXmlishElement*> stack{&root};
  while (!stack.empty()) {
    const TXmlishElement& element = *stack.back();
    stack.pop_back();
    const std::string& name = element.GetName();
    count += name == "property" || name == "reference" || name == "status";
    const core::TXmlishElementList& children = element.GetChildren();
    for (int32_t i = 1; i <= children.Count(); ++i) stack.push_back(children.GetItem(i));
  }
  return count;
}

}  // namespace

std::string TXMLtoSQLParserWithDeepInfo::AliasSuffix(int32_t k) const {
  return text::Format("_%d", {fDepth + k});
}

TXMLtoSQLParserWithDocKindInfo::TXMLtoSQLParserWithDocKindInfo(
    TQueryParserDynamicClientBinder& binder, int32_t kind_id, int32_t depth)
    : TXMLtoSQLParserWithDeepInfo(binder, depth), fDocKindIdByName(false), fDocKindId(kind_id) {}

TXMLtoSQLParserWithDocKindInfo::TXMLtoSQLParserWithDocKindInfo(
    TQueryParserDynamicClientBinder& binder, const std::string& kind_name, int32_t depth)
    : TXMLtoSQLParserWithDeepInfo(binder, depth), fDocKindIdByName(true), fDocKindName(kind_name) {}

TXMLtoSQLParserWithDocKindInfo::TXMLtoSQLParserWithDocKindInfo(
    TQueryParserDynamicClientBinder& binder, const std::string& kind, bool by_name, int32_t depth)
    : TXMLtoSQLParserWithDeepInfo(binder, depth), fDocKindIdByName(by_name) {
  if (by_name) {
    fDocKindName = kind;
  } else {
    fDocKindId = text::StrToInt(kind);
  }
}

int32_t TXMLtoSQLParserWithDocKindInfo::GetDocKindId() const {
  Check(!fDocKindIdByName,
        "Unable to call TXMLtoSQLParserWithDocKindInfo.GetDocKindId() because of fDocKindIdByName");
  return fDocKindId;
}

const std::string& TXMLtoSQLParserWithDocKindInfo::GetDocKindName() const {
  Check(fDocKindIdByName,
        "Unable to call TXMLtoSQLParserWithDocKindInfo.GetDocKindName() because of fDocKindIdByName");
  return fDocKindName;
}

std::string TXMLtoSQLParserWithDocKindInfo::RequestDocProp(const std::string& prop_name) {
  return fDocKindIdByName ? fBinder.RequestDocPropByKindName(fDocKindName, prop_name)
                          : fBinder.RequestDocPropByName(fDocKindId, prop_name);
}

void TXMLtoSQLPropertyParser::Parse(const TXmlishElement& element, int32_t /*mode*/,
                                    std::string& text) {
  const std::string& leftp = element.GetAttribute("leftp");
  const std::string& rightp = element.GetAttribute("rightp");
  std::string valuevar = element.GetAttribute("valuevar");
  const std::string& view_level = element.GetAttribute("view_level");
  const int32_t levels = DigitTest(view_level) ? text::StrToInt(view_level) : 0;

  // 1. The property.
  const std::string& docprop_id = element.GetAttribute("docprop_id");
  const std::string& docprop_name = element.GetAttribute("docprop_name");
  int32_t prop_id = -1;
  std::string prop_sql;
  if (!docprop_id.empty()) {
    Check(NumberTest(docprop_id),
          "[XML-PARSER] {query::formal.property.docprop_id} given value not a number!");
    prop_id = text::StrToInt(docprop_id);
    prop_sql = std::to_string(prop_id);
  } else {
    Check(!docprop_name.empty(),
          "[XML-PARSER] {query::formal.property.*} must have docprop_id or docprop_name value!");
    prop_sql = RequestDocProp(docprop_name);
  }

  // 2. Multi.
  const std::string& multi_text = element.GetAttribute("multi");
  int32_t multi = 0;
  if (!multi_text.empty()) {
    Check(DigitTest(multi_text),
          "[XML-PARSER] {query::formal.property.multi} given value not a number!");
    multi = text::StrToInt(multi_text);
    Check(multi >= 0 && multi <= 2,
          "[XML-PARSER] {query::formal.property.multi} given value must be BETWEEN 0 and 2!");
  }

  // 3. Condition.
  std::string word(ConditionSql(text::LowerCase(element.GetAttribute("condition"))));
  Check(!word.empty(), "[XML-PARSER] {query::formal.property.condition} missed or invalid value!");

  // 4. Type and value.
  std::string type;
  std::string value;
  if (word != "IS NULL" && word != "IS NOT NULL") {
    type = element.GetAttribute("type");
    Check(CharacterCount(type) == 1,
          "[XML-PARSER] {query::formal.property.type} missed or invalid value!");
    Check(type.size() == 1 && std::string_view("dnstv").find(type[0]) != std::string_view::npos,
          "[XML-PARSER] {query::formal.property.type} invalid value!");
    if (type == "t" || type == "v") {
      if (word != "=" && word != "<>" && word != "IN") {
        Fail(text::Format(
            "[XML-PARSER] {query::formal.property.*} given condition (%s) is invalid for given "
            "type (%s)!",
            {word, type}));
      }
    }
    const auto literal = [&](const std::string& x, const char* number_error) -> std::string {
      switch (type[0]) {
        case 'd':
          return text::Format("TO_DATE('%s', 'dd.mm.yyyy^hh24:mi:ss')", {QuotesDoubled(x)});
        case 'n':
          Check(x.empty() || IsNumericLiteral(x), number_error);
          return x;
        case 's':
          return "'" + QuotesDoubled(x) + "'";
        case 't':
          Fail("[XML-PARSER] {query::formal.property.type} поиск по выборке из таблицы пока не "
               "поддерживается!");
        default: {
          std::string vocab;
          if (!docprop_id.empty()) {
            vocab = fBinder.RequestVocabId(prop_id);
          } else if (fDocKindIdByName) {
            vocab = fBinder.RequestVocabId(fDocKindName, docprop_name);
          } else {
            vocab = fBinder.RequestVocabId(fDocKindId, docprop_name);
          }
          return text::Format(
              "(SELECT code FROM vocabs WHERE (value = '%s') AND (vocab_id = %s))",
              {QuotesDoubled(x), vocab});
        }
      }
    };
    if (word == "IN") {
      const core::TXmlishElementList& props = element.GetChildren();
      for (int32_t i = 1; i <= props.Count(); ++i) {
        const TXmlishElement& prop = *props.GetItem(i);
        Check(prop.GetName() == "prop",
              "[XML-PARSER] {query::formal.property.*} for IN condition supported only \"prop\" "
              "elements!");
        const std::string& x = prop.GetAttribute("value");
        Check(!x.empty(),
              "[XML-PARSER] {query::formal.property.prop.value} value must be declared and NOT "
              "NULL!");
        value += (i == 1 ? "(" : ",") +
                 literal(x, "[XML-PARSER] {query::formal.property.prop.value} given value not a "
                            "number!");
      }
      Check(props.Count() > 0,
            "[XML-PARSER] {query::formal.property.prop.*} for IN condition at once \"prop\" "
            "element be declared!");
      value += ")";
    } else {
      value = literal(element.GetAttribute("doc_prop_value"),
                      "[XML-PARSER] {query::formal.property.doc_prop_value} given value not a "
                      "number!");
    }
  }

  // 5. The two condition lists.
  const std::string direct_head = text::Format("AND (dp.docprop_id = %s)\r\n", {prop_sql});
  const std::string multi_sql =
      multi_text.empty() ? "" : text::Format("AND (dp.multi = %d)\r\n", {multi});
  std::string direct = direct_head + multi_sql;
  std::string chain = multi_sql;
  if (word == "IS NULL" || word == "IS NOT NULL") {
    const std::string c = "AND (dp.doc_prop_value " + word + ")\r\n";
    direct += c;
    chain += c;
  } else if (word == "DIRECT") {
    if (valuevar.empty() && value.empty()) {
      text.clear();
      return;
    }
    if (NumberTest(valuevar) || valuevar.find(',') != std::string::npos) {
      Check(IsIntegerList(valuevar),
            "[XML-PARSER] {query::formal.property.valuevar} given value not a number!");
      value = valuevar;
      valuevar.clear();
    }
    std::string c;
    if (valuevar.empty()) {
      c = text::Format("AND (dp.document_id in (%s))\r\n", {value});
    } else {
      std::string args(text::Trim(value));
      if (args.empty()) args = "0";
      c = text::Format("AND (%s)\r\n", {fBinder.RequestFunctionCall(valuevar, args)});
    }
    direct = c;
    chain += c;
  } else if (word == "MIN" || word == "MAX") {
    const std::string name = type + valuevar;
    const std::string label = word == "MIN"
                                  ? fBinder.RequestMinValue(GetDocKindId(), prop_id, name)
                                  : fBinder.RequestMaxValue(GetDocKindId(), prop_id, name);
    const std::string c = text::Format("AND (dp.document_id in %s)\r\n", {label});
    direct += c;
    chain += c;
  } else {
    if (!text::Trim(valuevar).empty()) value = valuevar;
    if (value.empty()) {
      text.clear();
      return;
    }
    if (type == "t" || type == "v") {
      if (word == "=") word = "IN";
      if (word == "<>") word = "NOT IN";
    }
    const std::string c = text::Format(ComparisonTemplate(type[0]), {word, value});
    direct = direct_head + multi_sql + c;
    chain = c;
  }

  // 6. The plain form; 7. the form along a chain of property dependencies.
  if (levels < 1) {
    text = leftp + std::string(kDirectFromDocProps) +
           text::Format("      WHERE\r\n        (dp.document_id = dt%s.document_id)\r\n        %s  )\r\n) ",
                        {AliasSuffix(0), direct}) +
           rightp;
    return;
  }
  text = kDirectFromDocProps;
  for (int32_t i = 1; i <= levels; ++i) {
    text += text::Format(
        "        ,doc_kind_prop_dependencies dkpd%d,\r\n        doc_prop_dependencies dpd%d\r\n",
        {i, i});
  }
  text += text::Format(
      "      WHERE\r\n        (dp.document_id = dpd%d.document_id)\r\n    AND (dp.docprop_id = "
      "dkpd%d.docprop_id)\r\n",
      {levels, levels});
  for (int32_t i = 2; i <= levels; ++i) {
    text += text::Format(
        "    AND (dpd%d.dependent_document_id=dpd%d.document_id)\r\n    AND "
        "(dpd%d.dep_prop_id=dkpd%d.dependent_docprop_id)\r\n    AND "
        "(dkpd%d.dependent_docprop_id=dkpd%d.docprop_id)\r\n    AND "
        "(dpd%d.dep_prop_id=dkpd%d.docprop_id)\r\n",
        {i, i - 1, i, i, i, i - 1, i, i - 1});
  }
  text += text::Format(
      "    AND (dpd1.dependent_document_id = dt%s.document_id)\r\n    AND "
      "(dpd1.dep_prop_id=dkpd1.dependent_docprop_id)\r\n    AND (dkpd1.dependent_docprop_id = "
      "%s)\r\n    AND (dpd1.dep_prop_id = %s)\r\n",
      {AliasSuffix(0), prop_sql, prop_sql});
  text += text::Format("        %s  )\r\n) ", {chain});
}

void TXMLtoSQLReferenceParser::Parse(const TXmlishElement& element, int32_t /*mode*/,
                                     std::string& text) {
  const std::string& leftp = element.GetAttribute("leftp");
  const std::string& rightp = element.GetAttribute("rightp");
  const std::string& docprop_id = element.GetAttribute("docprop_id");
  std::string prop_sql;
  if (!docprop_id.empty()) {
    Check(DigitTest(docprop_id),
          "[XML-PARSER] {query::formal.reference.docprop_id} given value not a number!");
    prop_sql = docprop_id;
  } else {
    const std::string& docprop_name = element.GetAttribute("docprop_name");
    Check(!docprop_name.empty(),
          "[XML-PARSER] {query::formal.reference.*} must have docprop_id or docprop_name value!");
    prop_sql = RequestDocProp(docprop_name);
  }
  const std::string& referencing = element.GetAttribute("referencing");
  if (referencing == "is null" || referencing == "is not null") {
    text = text::Format(
        "(%s\r\n  (\r\n    SELECT NULL FROM doc_references dr\r\n      WHERE\r\n        "
        "(dr.docsource_id = dt%s.document_id) AND\r\n        (dr.docpropsource_id = %s)  )\r\n) ",
        {referencing == "is null" ? "NOT EXISTS" : "EXISTS", AliasSuffix(0), prop_sql});
  } else if (referencing == "direct") {
    const core::TXmlishElementList& refs = element.GetChildren();
    std::string list;
    for (int32_t i = 1; i <= refs.Count(); ++i) {
      const TXmlishElement& ref = *refs.GetItem(i);
      Check(ref.GetName() == "ref",
            "[XML-PARSER] {query::formal.reference.*} for direct references supported only "
            "\"ref\" elements!");
      const std::string& id = ref.GetAttribute("value");
      Check(!id.empty(),
            "[XML-PARSER] {query::formal.reference.ref.value} value must be declared and NOT "
            "NULL!");
      Check(IsIntegerText(id),
            "[XML-PARSER] {query::formal.reference.ref.value} given value not a number!");
      list += (i == 1 ? "" : ",") + id;
    }
    Check(refs.Count() > 0,
          "[XML-PARSER] {query::formal.reference.ref.*} for direct referencing at once \"ref\" "
          "element must be declared!");
    text = leftp +
           text::Format(
               "(EXISTS\r\n  (\r\n    SELECT NULL FROM doc_references dr\r\n      WHERE\r\n        "
               "(dr.docsource_id = dt%s.document_id) AND\r\n        (dr.docpropsource_id = %s) "
               "AND        (dr.doctarget_id IN (%s))  )\r\n) ",
               {AliasSuffix(0), prop_sql, list}) +
           rightp;
  } else if (referencing == "indirect") {
    if (fDepth >= kMaxIndirectDepth) {
      Fail("[XML-PARSER] {query::formal.reference.referencing} indirect references nested "
           "deeper than " + std::to_string(kMaxIndirectDepth) + " levels!");
    }
    TXMLtoSQLFormalParser nested(fBinder, fDepth + 1);
    nested.SetOuterPredicate(text::Format(
        "(de%s.document_id IN (SELECT dr.doctarget_id FROM doc_references dr WHERE "
        "(dr.docsource_id = de%s.document_id) AND (dr.docpropsource_id = %s))) AND\r\n",
        {AliasSuffix(1), AliasSuffix(0), prop_sql}));
    std::string nested_text;
    nested.Parse(element, 0, nested_text);
    text = leftp + text::Format("(EXISTS(SELECT  NULL %s))", {nested_text}) + rightp;
  } else {
    Fail("[XML-PARSER] {query::formal.reference.referencing} missed or invalid value!");
  }
}

void TXMLtoSQLOperationParser::Parse(const TXmlishElement& element, int32_t /*mode*/,
                                     std::string& text) {
  // One parser per operand type serves every operand (created here, not with the parser, so
  // that nested operations make theirs only when they are parsed).
  const std::string kind = fDocKindIdByName ? fDocKindName : std::to_string(fDocKindId);
  std::array<std::unique_ptr<TXMLtoSQLParserWithDocKindInfo>, 4> parsers;
  const std::array<std::string, 4> names = {"property", "reference", "operation", "status"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    parsers[i] = OperandParser(names[i], fBinder, kind, fDocKindIdByName, fDepth);
  }
  const core::TXmlishElementList& operands = element.GetChildren();
  const auto operand = [&](int32_t i) {
    const TXmlishElement& child = *operands.GetItem(i);
    for (std::size_t p = 0; p < names.size(); ++p) {
      if (child.GetName() == names[p]) {
        std::string child_text;
        parsers[p]->Parse(child, 0, child_text);
        return child_text;
      }
    }
    Fail(text::Format("[XML-PARSER] {query::formal.operation.*} invalid element-operand (%s)!",
                      {child.GetName()}));
  };
  const std::string name = text::LowerCase(element.GetAttribute("name"));
  if (name == "not") {
    Check(operands.Count() == 1,
          "[XML-PARSER] {query::formal.operation.*} NOT operation must have one operand!");
    text = text::Format("(NOT %s)", {operand(1)});
  } else if (name == "and" || name == "or") {
    Check(operands.Count() >= 2,
          "[XML-PARSER] {query::formal.operation.*} AND/OR operations must have two or more "
          "operands!");
    const std::string joint = name == "and" ? " AND " : " OR ";
    text = "(";
    for (int32_t i = 1; i <= operands.Count(); ++i) text += (i == 1 ? "" : joint) + operand(i);
    text += ")";
  } else {
    Fail("[XML-PARSER] {query::formal.operation.name} missed or invalid value!");
  }
}

void TXMLtoSQLStatusParser::Parse(const TXmlishElement& element, int32_t /*mode*/,
                                  std::string& text) {
  const std::string& status_id = element.GetAttribute("doceventkind_id");
  std::string status_sql;
  if (!status_id.empty()) {
    Check(DigitTest(status_id),
          "[XML-PARSER] {query::formal.status.doceventkind_id} given value not a number!");
    status_sql = status_id;
  } else {
    const std::string& status_name = element.GetAttribute("doceventkind_name");
    status_sql = fDocKindIdByName ? fBinder.RequestDocEventKindByName(fDocKindName, status_name)
                                  : fBinder.RequestDocEventKindByName(fDocKindId, status_name);
  }
  text = text::Format("(de%s.doceventkind_id = %s)", {AliasSuffix(0), status_sql});
}

void TXMLtoSQLFormalParser::Parse(const TXmlishElement& element, int32_t /*mode*/,
                                  std::string& text) {
  // 1. The kind.
  const std::string& kind_id = element.GetAttribute("dockind_id");
  std::string kind;
  std::string kind_sql;
  bool by_name = false;
  if (!kind_id.empty()) {
    Check(DigitTest(kind_id), "[XML-PARSER] {query::formal.dockind_id} given value not a number!");
    kind = kind_sql = kind_id;
  } else {
    kind = element.GetAttribute("dockind_name");
    Check(!kind.empty(),
          "[XML-PARSER] {query::formal.*} must have dockind_id or dockind_name value!");
    by_name = true;
    kind_sql = fBinder.RequestDocKindByName(kind);
  }

  // 2. At most one condition.
  const core::TXmlishElementList& children = element.GetChildren();
  Check(children.Count() <= 1,
        "[XML-PARSER] {query::formal.*} WHERE-subpredicate must have only one root!");
  std::string predicate;
  if (children.Count() == 1) {
    const TXmlishElement& child = *children.GetItem(1);
    std::unique_ptr<TXMLtoSQLParserWithDocKindInfo> parser =
        OperandParser(child.GetName(), fBinder, kind, by_name, fDepth);
    Check(parser != nullptr, "[XML-PARSER] {query::formal.*} missed or invalid value!");
    parser->Parse(child, 0, predicate);
  }

  // 3, 4. The level's tables and its permission conditions; 5. the condition.
  std::string form =
      "  FROM documents_tree dt`,doc_events de`,doc_formz_permissions fp`\r\n"
      "    WHERE\r\n"
      "      %s       (de`.document_id = dt`.document_id) AND (de`.dockind_id = %s) AND\r\n"
      "      (de`.history = 0) AND\r\n"
      "      (de`.doceventkind_id <> \x03) AND\r\n"
      "      (fp`.dockind_id = de`.dockind_id) AND\r\n"
      "      (fp`.docprop_id IS NULL ) AND\r\n"
      "      (fp`.doceventkind_id = de`.doceventkind_id) AND\r\n"
      "      (fp`.userrole_id = documents.GET_ROLE_ID) AND\r\n"
      "      (BITAND(fp`.permission,1)=1)";
  const std::string suffix = AliasSuffix(0);
  for (std::size_t at = form.find('`'); at != std::string::npos; at = form.find('`', at)) {
    form.replace(at, 1, suffix);
  }
  text = text::Format(form, {fOuterPredicate, kind_sql});
  if (!predicate.empty()) text += " AND " + predicate;
}

void TXMLtoSQLQueryParser::Parse(const TXmlishElement& element, int32_t mode,
                                 std::string& text) {
  std::string select_list;
  switch (mode) {
    case 1: select_list = "count(de_0.document_id) AS cnt"; break;
    case 2: select_list = "de_0.document_id"; break;
    case 3: break;
    default:
      select_list =
          "de_0.document_id,dt_0.doc_descr,documents.docf_get_permissions(de_0.dockind_id, "
          "de_0.doceventkind_id, NULL, NULL) as doc_permission,de_0.doceventkind_id AS "
          "doc_status_id, documents.get_status_name(de_0.doceventkind_id) AS doc_status_name, "
          "documents.get_status_descr(de_0.doceventkind_id) AS "
          "doc_status_descr,de_0.event_user AS doc_status_owner_id, "
          "documents.get_status_owner(de_0.event_user) AS doc_status_owner";
  }
  if (ConditionCount(element) > kMaxSearchConditions) {
    Fail("[XML-PARSER] {query::*} more than " + std::to_string(kMaxSearchConditions) + " conditions!");
  }
  const core::TXmlishElementList& children = element.GetChildren();
  for (int32_t i = 1; i <= children.Count(); ++i) {
    const TXmlishElement& child = *children.GetItem(i);
    if (child.GetName() != "formal") continue;
    TXMLtoSQLFormalParser formal(fBinder, 0);
    std::string formal_text;
    formal.Parse(child, 0, formal_text);
    text = text::Format(
        "SELECT /*+ INDEX (de_0 XIF225DOC_EVENTS) INDEX (de_0 XIF228DOC_EVENTS) INDEX (de_0 "
        "XIF226DOC_EVENTS) */ %s %s",
        {select_list, formal_text});
    if (mode == 3) {
      const std::size_t where = text.find("WHERE");
      text = where == std::string::npos ? std::string() : text.substr(where + 5);
    }
  }
}

}  // namespace talvex::docformz
