-- The organisation a contact belongs to: the top node of its branch of the contacts tree (the
-- node itself when it has no parent); NULL for an unknown contact.
CREATE OR REPLACE FUNCTION get_client_contact(p_ct_item_id integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE up (ct_item_id, parent, depth) AS (
    SELECT ct_item_id, parent, 0 FROM clients_tree WHERE ct_item_id = p_ct_item_id
    UNION ALL
    SELECT t.ct_item_id, t.parent, up.depth + 1
      FROM clients_tree t JOIN up ON t.ct_item_id = up.parent
     WHERE up.depth < 100
  )
  SELECT ct_item_id FROM up ORDER BY depth DESC LIMIT 1
$$;
