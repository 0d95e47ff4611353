-- The properties of the document kinds. docprop_kind 9 is a reference to documents of the
-- kinds its 'Doc_RefKind' entry lists, 12 a back reference to the kind whose id docprop_object
-- holds as decimal text. doc_mu_kind is a measuring_unit id (NULL for none); docprop_tree_kind
-- reads NULL as 0 and docprop_valid NULL as -1. The visible, not-null, unique and repeat flags
-- are defaults: the values per status live in doc_prop_events.
CREATE TABLE doc_kind_properties (
  docprop_id integer PRIMARY KEY,
  dockind_id integer NOT NULL,
  docprop_name text,
  docprop_descr text,
  docprop_kind integer,
  docprop_object text,
  docprop_script text,
  show_order integer,
  doc_mu_kind integer,
  doc_format integer,
  docprop_visible integer,
  docprop_notnull integer,
  docprop_unique integer,
  docprop_repeat integer,
  docprop_multi integer,
  docprop_sql text,
  docprop_rule_child smallint,
  docprop_rule_parent smallint,
  docprop_fpath text,
  default_value text,
  docprop_tree_kind integer,
  docprop_valid integer);
CREATE INDEX doc_kind_properties_kind ON doc_kind_properties (dockind_id, show_order);
CREATE SEQUENCE doc_kind_properties_seq OWNED BY doc_kind_properties.docprop_id;

-- What the database gives a new property that arrives without it, for the insert's RETURNING
-- to read back: an id when it comes as NULL or 0 (the next of the sequence that no property
-- holds, so that ids given here never meet ids inserted explicitly), the system name 'PROP'
-- followed by the id when it comes empty, and the kind's next display order when it comes
-- without one. The owner's, with a search path of its own, as every trigger's routine is
-- (rights/050_script_role.sql).
CREATE FUNCTION doc_kind_properties_defaults() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NEW.docprop_id IS NULL OR NEW.docprop_id = 0 THEN
    LOOP
      NEW.docprop_id := nextval('public.doc_kind_properties_seq');
      EXIT WHEN NOT EXISTS (SELECT 1 FROM public.doc_kind_properties p WHERE p.docprop_id = NEW.docprop_id);
    END LOOP;
  END IF;
  IF NEW.docprop_descr IS NULL OR NEW.docprop_descr = '' THEN
    NEW.docprop_descr := 'PROP' || NEW.docprop_id;
  END IF;
  IF NEW.show_order IS NULL THEN
    SELECT coalesce(max(p.show_order), 0) + 1 INTO NEW.show_order
      FROM public.doc_kind_properties p WHERE p.dockind_id = NEW.dockind_id;
  END IF;
  RETURN NEW;
END
$$;
CREATE TRIGGER doc_kind_properties_defaults BEFORE INSERT ON doc_kind_properties
  FOR EACH ROW EXECUTE FUNCTION doc_kind_properties_defaults();
