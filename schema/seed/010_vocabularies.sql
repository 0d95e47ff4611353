-- The vocabularies that login and registration read, with their standard entries. Entry ids
-- below 10000 are the schema's fixed ids (847: the administrators' role; 3858: a sent
-- message).
INSERT INTO vocab_vocabs (vocab_id, vocab_name) VALUES
  (1, 'Contact_Role'),
  (2, 'Contact_WS'),
  (3, 'Doc_EventKind');

INSERT INTO vocabs (vocab_id, value_id, code, parent, name, value) VALUES
  (1, 847, 1, 0, 'Администратор', 'Администратор'),
  (2, 901, 1, 0, 'Документооборот', 'documents'),
  (3, 3853, 1, 0, 'Создан', 'created'),
  (3, 3854, 2, 0, 'Сохранен', 'saved'),
  (3, 3855, 3, 0, 'Удален', 'deleted'),
  (3, 3856, 4, 0, 'Выполняется', 'running'),
  (3, 3857, 5, 0, 'Получен', 'received'),
  (3, 3858, 6, 0, 'Отправлено сообщение', 'sent');
