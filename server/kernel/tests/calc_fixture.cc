#include "server/kernel/tests/calc_fixture.h"

#include <mutex>

#include "server/core/tables/any_array.h"

namespace talvex::kernel::testing {
namespace {

constexpr const char* kRows[] = {
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 37001, 3701, 0, 'Верхний', 'TOP'), (904, 37002, 3702, 37001, 'Средний', 'MIDDLE'),"
    " (904, 37003, 3703, 37002, 'Нижний', 'LEAF'), (904, 37004, 3704, 0, 'Другой', 'OTHER'),"
    " (901, 37801, 3781, 0, 'Оператор', 'Оператор')",
    "insert into vocab_vocabs (vocab_id, vocab_name, vocab_descr) values"
    " (37601, 'CalcUnits', 'Единицы расчёта')",
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (37601, 37611, 1, 0, 'кг', 'килограмм')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
    " docprop_kind, docprop_object, show_order, docprop_script, docprop_tree_kind) values"
    " (37101, 37001, 'Итог', 'TOTAL', 19, '', 1, 'calc_total|arg1', 0),"
    " (37102, 37002, 'Сумма', 'SUM', 19, '', 1, 'calc_sum', 0),"
    " (37103, 37003, 'Пустой', 'NOSCRIPT', 19, '', 1, null, 0),"
    " (37104, 37003, 'Закрытый', 'HIDDENCALC', 19, '', 2, 'calc_hidden|x', 0),"
    " (37105, 37004, 'Чужой', 'OTHERCALC', 19, '', 1, 'calc_other', 0),"
    " (37106, 37001, 'Текст', 'NOTCALC', 1, '', 2, 'not_a_function', 0),"
    " (37107, 37003, 'Глубже', 'DEEP', 19, '', 3, 'calc_deep|a|b', 0),"
    " (37110, 37002, 'Значение', 'VALUE', 1, 'CalcUnits', 2, null, 1),"
    " (37111, 37002, 'Второе', 'SECOND', 1, '', 3, null, 2)",
    "insert into doc_formz_permissions (docfpermission_id, dockind_id, doceventkind_id,"
    " docprop_id, userrole_id, permission) values"
    " (37701, 37002, 3854, null, 847, 1), (37702, 37002, 3853, null, 847, 1),"
    " (37703, 37001, null, null, 847, 1), (37704, 37002, null, null, 847, 7),"
    " (37705, 37001, null, 37101, 847, 1), (37706, 37002, null, 37102, 847, 1),"
    " (37707, 37003, null, 37103, 847, 1), (37708, 37004, null, 37105, 847, 1),"
    " (37709, 37001, null, 37106, 847, 1), (37710, 37003, null, 37107, 847, 1)",
    // From 'saved' a document of kMiddle may be deleted; from 'created' saved by the user.
    "insert into doc_formz_trace (docfpermission_id, doceventkind_id, dockind_id, canuser)"
    " values (37701, 3855, 37002, 0), (37702, 3854, 37002, 1)",
    "insert into clients_tree (ct_item_id, parent, display) values (37501, 1001, 'Исполнитель')",
    "insert into contacts (ct_item_id, login, password, user_role) values"
    " (37501, 'calc_user', 'Пароль-7', 37801)",
    "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr, dockind_id)"
    " values (37201, 0, 0, '/\\', 'Расчётный', 37002), (37202, 0, 0, '/\\', 'Цель', 37002),"
    " (37211, 0, 0, '/\\', 'Несохранённый', 37002), (37212, 0, 0, '/\\', 'Без событий', 37002),"
    " (37213, 0, 0, '/\\', 'Сохранённый', 37002), (37214, 0, 0, 'file.txt', 'Файл', 37002),"
    " (37215, 0, 0, '/\\', 'Вне списка', 37002), (37221, 0, 0, '/\\', 'Сразу', 37002),"
    " (37222, 0, 0, '/\\', 'По статусу', 37002), (37223, 0, 0, '/\\', 'Занятый', 37002),"
    " (37224, 0, 0, '/\\', 'Нижний', 37003), (37225, 0, 0, '/\\', 'Чужой', 37002),"
    " (37226, 0, 0, '/\\', 'В сессии', 37002)",
    // kCard's current event comes first by id, last by date.
    "insert into doc_events (document_id, doceventkind_id, dockind_id, event_user, event_date,"
    " history) values"
    " (37201, 3854, 37002, 37501, '2026-01-02 11:30:00', 0),"
    " (37201, 3853, 37002, 1002, '2026-01-01 10:00:00', 1),"
    " (37211, 3853, 37002, 1002, '2026-01-05 10:00:00', 0),"
    " (37213, 3853, 37002, 1002, '2026-01-05 10:00:00', 1),"
    " (37213, 3854, 37002, 1002, '2026-01-05 10:01:00', 0),"
    " (37215, 3853, 37002, 1002, '2026-01-05 10:00:00', 0),"
    " (37222, 3854, 37002, 1002, '2026-01-05 10:00:00', 0)",
    "insert into doc_properties (document_id, docprop_id, repeat, plural, multi, doc_prop_value)"
    " values (37201, 37110, 0, 0, 0, 'своё'), (37201, 37111, 0, 0, 0, 'второе'),"
    " (37201, 37110, -1, 0, 0, 'временное'), (37201, 37111, -1, 0, 0, 'временное 2'),"
    " (37202, 37110, 0, 0, 0, 'чужое'), (37202, 37110, 0, 0, 1, 'верх')",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id)"
    " values (37201, 37110, 37202)",
    "insert into job_trace (job, job_timestamp, job_message) values"
    " (37077, '2026-03-01 10:00:00', 'начало'), (37077, '2026-03-01 10:05:00', 'шаг'),"
    " (37078, '2026-03-01 10:00:00', 'другое')",
    "insert into job_running (job, job_timestamp, job_message) values"
    " (37077, '2026-03-01 10:05:00', 'шаг'), (37077, '2026-03-01 10:09:00', 'идёт')",
};

}  // namespace

void InstallCalcFixture() {
  InstallDocumentFixture();
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* sql : kRows) KernelServer::Get().Run(sql);
  });
}

Variant IdList(const std::vector<int32_t>& ids) {
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  for (int32_t id : ids) table.AddRow({id});
  return table.SaveToVariant(true);
}

}  // namespace talvex::kernel::testing
