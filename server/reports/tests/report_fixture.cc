#include "server/reports/tests/report_fixture.h"

#include <mutex>
#include <sstream>

#include "platform/db/query.h"
#include "server/core/settings/pack_stream.h"

namespace talvex::reports::testing {
namespace {

constexpr const char* kRows[] = {
    // 'Pub_Pattern': groups 100 (numbers) and 300 (dates) with their patterns.
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (907, 44001, 100, 0, 'Числа', 'N'), (907, 44002, 300, 0, 'Даты', 'D'),"
    " (907, 44011, 2, 44001, 'Число', '2'), (907, 44012, 12, 44001, 'Сумма', '12'),"
    " (907, 44013, 31, 44002, 'Дата', '31')",
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 44101, 4401, 0, 'Шаблон', 'TEMPLATE'), (904, 44102, 4402, 0, 'Карточка', 'CARD'),"
    " (904, 44103, 4403, 0, 'Акт', 'ACT'), (904, 44104, 4404, 0, 'Прочее', 'OTHER')",
    "insert into measuring_unit (mu_id, mu_name, pattern, parent, mu_descr) values"
    " (44401, ' шт ', 2, 0, 'штука')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr, docprop_kind,"
    " docprop_object, doc_mu_kind, docprop_sql) values"
    " (44111, 44101, 'print-empty', 17, '', null, ''),"
    " (44112, 44101, ' MediaFilter', 16, '', null, ''),"
    " (44201, 44102, 'Номер', 1, '2', 44401, ''),"
    " (44202, 44102, 'Дата', 1, '31', null, ''),"
    " (44203, 44102, 'Сумма', 1, '12', null, ''),"
    " (44204, 44102, 'Статус', 10, ' Doc_EventKind ', null, ''),"
    " (44205, 44102, 'Вычисл', 11, '',"
    "  null, 'SELECT v.value_id, v.name FROM vocabs v WHERE v.vocab_id = 904'),"
    " (44206, 44102, 'Файл', 16, '', null, ''),"
    " (44207, 44102, 'Акты', 9, '', null, ''),"
    " (44208, 44102, 'Пусто', 17, '', null, ''),"
    " (44209, 44102, 'Скрытое', 17, '', null, ''),"
    " (44210, 44102, 'Пробел', 17, '', null, ''),"
    " (44301, 44103, 'Номер', 17, '', null, ''),"
    " (44302, 44103, 'Ссылка', 9, '', null, ''),"
    " (44401, 44104, 'Номер', 17, '', null, '')",
    "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr, dockind_id)"
    " values (44501, 0, 0, '/\\', 'Шаблон', 44101), (44503, 0, 0, '/\\', 'Тихий', 44101),"
    " (44504, 0, 0, '/\\', 'Испорченный', 44101), (44506, 0, 0, '/\\', 'Без фильтра', 44101),"
    " (44507, 0, 0, '/\\', 'С дырой', 44101), (44509, 0, 0, '/\\', 'Текст', 44101),"
    " (44510, 0, 0, '/\\', 'Пустой', 44101), (44511, 0, 0, 'empty', '', null),"
    " (44512, 0, 0, '/\\', 'Нет файла', 44101), (44513, 0, 0, '/\\', 'Без id', 44101),"
    " (44601, 0, 0, '/\\', 'Карточка 1', 44102), (44602, 0, 0, '/\\', 'Карточка 2', 44102),"
    " (44603, 0, 0, '/\\', 'Без статуса', 44102), (44604, 0, 0, '/\\', 'Карточка 4', 44102),"
    " (44605, 0, 0, '/\\', 'Прочее 1', 44104), (44701, 0, 0, '/\\', 'Акт 1', 44103),"
    " (44801, 0, 0, '/\\', 'Прочее 2', 44104), (44702, 0, 0, '/\\', 'Акт без статуса', 44103),"
    " (44703, 0, 0, '/\\', 'Акт 3', 44103), (44606, 0, 0, '/\\', 'Малая сумма', 44102),"
    " (44607, 0, 0, '/\\', 'Большая сумма', 44102)",
    "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr, dockind_id)"
    " select 44900 + k, 0, 0, '/\\', 'Звено ' || k, 44103 from generate_series(0, 32) k",
    "insert into doc_properties (document_id, docprop_id, plural, multi, doc_prop_value) values"
    " (44501, 44111, 0, 0, '1'), (44501, 44112, 0, 0, '44502'),"
    " (44503, 44111, 0, 0, '0'), (44503, 44112, 0, 0, ' 44502 '),"
    " (44504, 44112, 0, 0, '44505'), (44506, 44111, 0, 0, '1'), (44507, 44112, 0, 0, '44508'),"
    " (44509, 44112, 0, 0, 'abc'), (44510, 44112, 0, 0, '44511'),"
    " (44512, 44112, 0, 0, '99999999'), (44513, 44112, 0, 0, ''),"
    " (44601, 44201, 0, 0, '12.5'), (44601, 44202, 0, 0, '01.03.2020^12:00:00'),"
    " (44601, 44203, 0, 0, '100.5'), (44601, 44203, 0, 1, '200,5'),"
    " (44601, 44203, 0, 2, '50,25'), (44601, 44203, 1, 0, '300.5'),"
    " (44601, 44204, 0, 0, '2'), (44601, 44205, 0, 0, '44102'), (44601, 44206, 0, 0, '44502'),"
    " (44601, 44209, 0, 0, 'секрет'), (44601, 44210, 0, 0, '   '),"
    " (44602, 44201, 0, 0, '7'), (44602, 44205, 0, 0, 'abc'),"
    " (44604, 44201, 0, 0, '9'), (44605, 44401, 0, 0, 'X'),"
    " (44701, 44301, 0, 0, 'A-1'), (44701, 44301, 1, 0, 'A-2'), (44702, 44301, 0, 0, 'B-1'),"
    " (44606, 44202, 0, 0, '02.03.2020^00:00:00'), (44606, 44203, 0, 0, '5.0'),"
    " (44607, 44202, 0, 0, '03.03.2020^00:00:00'), (44607, 44203, 0, 0, '15')",
    "insert into doc_properties (document_id, docprop_id, plural, multi, doc_prop_value)"
    " select 44900 + k, 44301, 0, 0, 'N' || k from generate_series(0, 32) k",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
    " (44601, 44207, 44701), (44601, 44207, 44801), (44703, 44302, 44702),"
    " (44604, 44207, 44801)",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id)"
    " select 44900 + k, 44302, 44901 + k from generate_series(0, 31) k",
    "insert into doc_events (document_id, doceventkind_id, dockind_id, history) values"
    " (44601, 3853, 44102, 0), (44602, 3854, 44102, 0), (44602, 3853, 44102, 1),"
    " (44603, 3853, 44102, 1), (44604, 3854, 44102, 0), (44605, 3853, 44104, 0),"
    " (44701, 3853, 44103, 0), (44801, 3853, 44104, 0), (44703, 3853, 44103, 0),"
    " (44606, 3854, 44102, 0), (44607, 3854, 44102, 0)",
    "insert into doc_events (document_id, doceventkind_id, dockind_id, history)"
    " select 44900 + k, 3853, 44103, 0 from generate_series(0, 32) k",
};

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

void InsertContent(db::Session& db, int32_t id, const std::string& bytes) {
  std::istringstream in(bytes);
  const Variant packed = core::PackStream(in);
  db::Query q(&db);
  q.SetSQL("insert into documents_tree (document_id, parent, doc_name, doc_content)"
           " values (:ID, 0, 'filter', :CONTENT)");
  q.DeclareVariable("ID", db::otInteger);
  q.DeclareVariable("CONTENT", db::otBLOB);
  q.SetVariable("ID", id);
  q.SetVariable("CONTENT", db::Bytes(packed.Bytes()));
  q.Execute();
}

}  // namespace

std::string MediaFilterBytes(const std::vector<std::vector<FilterEntry>>& blocks) {
  std::string out;
  Put16(out, static_cast<uint16_t>(blocks.size() + 2));
  Put16(out, 0);
  Put16(out, 0);
  for (const auto& block : blocks) {
    Put16(out, static_cast<uint16_t>(block.size()));
    for (const FilterEntry& e : block) {
      const auto id = static_cast<uint32_t>(e.id);
      Put16(out, static_cast<uint16_t>(id));
      Put16(out, static_cast<uint16_t>(id >> 16));
      Put16(out, e.next);
    }
  }
  return out;
}

void InstallReportFixture(db::Session& db) {
  static std::once_flag once;
  std::call_once(once, [&db] {
    using namespace fixture;
    for (const char* sql : kRows) {
      db::Query q(&db);
      q.SetSQL(sql);
      q.Execute();
    }
    InsertContent(db, kFilterContent,
                  MediaFilterBytes({{{kCard, 1}, {kAct, 2}},
                                    {{kNumber, 0},
                                     {kDate, 0},
                                     {kSum, 0},
                                     {kStatusVoc, 0},
                                     {kComputed, 0},
                                     {kFile, 0},
                                     {kActs, 3},
                                     {kEmpty, 0},
                                     {kBlank, 0}},
                                    {{kActNumber, 0}, {kActLink, 3}},
                                    {{kAct, 2}}}));
    InsertContent(db, 44505, MediaFilterBytes({}).replace(0, 2, std::string("\x01\x00", 2)));
    InsertContent(db, 44508, MediaFilterBytes({{{kCard, 9}}}));
    db.Commit();
  });
}

}  // namespace talvex::reports::testing
