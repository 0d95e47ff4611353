-- The tables' comments, which the client's configuration screens show (user_tab_comments,
-- user_col_comments).
COMMENT ON TABLE clients_tree IS 'Дерево клиентов и подразделений';
COMMENT ON TABLE contacts IS 'Контакты и пользователи';
COMMENT ON TABLE contacts_ws IS 'Рабочие места пользователей';
COMMENT ON TABLE doc_events IS 'События документов';
COMMENT ON TABLE doc_folders_forest IS 'Папки документов';
COMMENT ON TABLE doc_formz_permissions IS 'Права на свойства формализованных документов';
COMMENT ON TABLE doc_formz_trace IS 'Журнал изменений формализованных документов';
COMMENT ON TABLE doc_kind_name IS 'Правила имён документов по видам';
COMMENT ON TABLE doc_kind_properties IS 'Свойства видов документов';
COMMENT ON TABLE doc_permissions IS 'Права на документы';
COMMENT ON TABLE doc_prop_events IS 'События свойств документов';
COMMENT ON TABLE doc_properties IS 'Значения свойств документов';
COMMENT ON TABLE doc_references IS 'Ссылки между документами';
COMMENT ON TABLE documents_tree IS 'Документы';
COMMENT ON TABLE installation IS 'Сведения об установке';
COMMENT ON TABLE job_running IS 'Выполняемые задания';
COMMENT ON TABLE job_trace IS 'Протокол заданий';
COMMENT ON TABLE measuring_unit IS 'Единицы измерения';
COMMENT ON TABLE resources IS 'Ресурсы';
COMMENT ON TABLE user_log IS 'Журнал регистраций пользователей';
COMMENT ON TABLE user_log_events IS 'Журнал действий пользователей';
COMMENT ON TABLE vocab_vocabs IS 'Словари';
COMMENT ON TABLE vocabs IS 'Значения словарей';
COMMENT ON TABLE vocabs_links IS 'Связи значений словарей';

COMMENT ON COLUMN measuring_unit.mu_id IS 'Идентификатор';
COMMENT ON COLUMN measuring_unit.mu_name IS 'Обозначение';
COMMENT ON COLUMN measuring_unit.pattern IS 'Код образца (словарь Pub_Pattern)';
COMMENT ON COLUMN measuring_unit.parent IS 'Родитель';
COMMENT ON COLUMN measuring_unit.mu_descr IS 'Описание';
COMMENT ON COLUMN vocabs.value_id IS 'Идентификатор значения';
COMMENT ON COLUMN vocabs.vocab_id IS 'Словарь';
COMMENT ON COLUMN vocabs.code IS 'Код в словаре';
COMMENT ON COLUMN vocabs.parent IS 'Родительское значение';
COMMENT ON COLUMN vocabs.value_access_type IS 'Вид доступа';
COMMENT ON COLUMN vocabs.name IS 'Отображаемое имя';
COMMENT ON COLUMN vocabs.value IS 'Системное имя';
