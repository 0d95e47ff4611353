-- The full name of a node of the contacts tree: the display names from the top of its branch
-- down to it, joined with " / "; NULL for an unknown node.
CREATE OR REPLACE FUNCTION get_department_fullname(p_ct_item_id integer) RETURNS text
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE up (ct_item_id, parent, display, depth) AS (
    SELECT ct_item_id, parent, display, 0 FROM clients_tree WHERE ct_item_id = p_ct_item_id
    UNION ALL
    SELECT t.ct_item_id, t.parent, t.display, up.depth + 1
      FROM clients_tree t JOIN up ON t.ct_item_id = up.parent
     WHERE up.depth < 100
  )
  SELECT string_agg(display, ' / ' ORDER BY depth DESC) FROM up
$$;
